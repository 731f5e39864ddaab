// Testing that the current device is present by walking the search tree
// along its number in one block transfer.
#include "dispatch/bit_array.h"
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
    for (int j = 0; j < kRomBits; ++j) PutBit(walk, kSlotsPerPosition * j + 2, TestBit(rom, j));
    if (RavoBlockIO(handle, block, sizeof block) < 0) return 0;

    int agreeing = 0;
    for (int j = 0; j < kRomBits; ++j) {
        const bool first = TestBit(walk, kSlotsPerPosition * j);
        const bool second = TestBit(walk, kSlotsPerPosition * j + 1);
        if (first && second) return 0;  // no device answered at this position
        // Bit and complement read apart, as the number's bit: the devices agree with it.
        if (first != second && first == TestBit(rom, j)) ++agreeing;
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
