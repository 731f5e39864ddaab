// Testing that the current device is present by walking the search tree
// along its number in one block transfer.
#include "dispatch/current_device.h"
#include "network/network_defaults.h"
#include "network/port_checks.h"
#include "network/transfer_block.h"
#include "trel/commands.h"

namespace ravo {
namespace {

constexpr int kSlotsPerPosition = 3;  // read, read, then the branch taken
constexpr int kWalkBytes = kRomBits * kSlotsPerPosition / 8;
constexpr int kAgreeingPositionsNeeded = 8;

int BitOf(const uint8_t *bytes, int n) { return (bytes[n / 8] >> (n % 8)) & 1; }

void SetBitOf(uint8_t *bytes, int n, int value) {
    const uint8_t mask = static_cast<uint8_t>(1u << (n % 8));
    if (value != 0) bytes[n / 8] |= mask;
    else bytes[n / 8] &= static_cast<uint8_t>(~mask);
}

int32_t StrongAccessScan(int32_t handle, void *buffer, uint8_t command) {
    PortRecord *record = nullptr;
    const int32_t ready = CheckPort(handle, buffer, &record);
    if (ready != RAVO_OK) return ready;
    uint8_t rom[kRomBytes];
    if (!ReadCurrentRom(handle, buffer, rom)) return RAVO_E_NOT_SERVED;

    // Per position: read slot, read slot, then the branch along the number.
    uint8_t block[1 + kWalkBytes];
    block[0] = command;
    uint8_t *walk = block + 1;
    for (int i = 0; i < kWalkBytes; ++i) walk[i] = kReadSlots;
    for (int j = 0; j < kRomBits; ++j) SetBitOf(walk, kSlotsPerPosition * j + 2, BitOf(rom, j));
    if (RavoBlockIO(handle, block, sizeof block) < 0) return 0;

    int agreeing = 0;
    for (int j = 0; j < kRomBits; ++j) {
        const int v = 2 * BitOf(walk, kSlotsPerPosition * j) + BitOf(walk, kSlotsPerPosition * j + 1);
        const int t = BitOf(rom, j);
        if (v == 3) return 0;
        if ((t == 1 && v == 2) || (t == 0 && v == 1)) ++agreeing;
    }
    return agreeing >= kAgreeingPositionsNeeded ? 1 : 0;
}

}  // namespace

int32_t DefaultStrongAccess(int32_t handle, void *buffer) {
    return StrongAccessScan(handle, buffer, kSearchRom);
}

int32_t DefaultStrongAlarmAccess(int32_t handle, void *buffer) {
    return StrongAccessScan(handle, buffer, kAlarmSearchRom);
}

}  // namespace ravo
