// Selecting the current device at normal or overdrive speed, and the port's
// auto-overdrive mode.
#include "dispatch/current_device.h"
#include "dispatch/driver_table.h"
#include "network/network_defaults.h"
#include "network/port_checks.h"
#include "network/transfer_block.h"
#include "ravo_driver.h"
#include "trel/commands.h"

namespace ravo {
namespace {

// Counts the first reset too, so DefaultOverAccess repeats it at most three times.
constexpr int kResetTries = 4;

// The number that RavoAccess last selected on its normal-speed path, one
// byte per element; shared by every port and buffer of the process.
uint32_t lastNormalRom[kRomBytes] = {};

bool IsLastNormalRom(const uint8_t rom[kRomBytes]) {
    for (int i = 0; i < kRomBytes; ++i)
        if (lastNormalRom[i] != rom[i]) return false;
    return true;
}

bool BlockHoldsRom(const uint8_t *block, const uint8_t rom[kRomBytes]) {
    for (int i = 0; i < kRomBytes; ++i)
        if (block[i] != rom[i]) return false;
    return true;
}

// At overdrive speed (or after switching to it), one device listening
// answers a read-number command with its number.
bool SelectAtOverdrive(int32_t handle, void *buffer, const uint8_t rom[kRomBytes]) {
    const int32_t speed = RavoTrelCom(handle, RAVO_BUS_READ, RAVO_SPEED_NORMAL);
    // RavoOverAccess is tried only when the port is at normal speed and this number is not the one
    // last selected there. Otherwise the current speed stands in as the result, so a device that
    // just fell back to normal speed does not go through the switch again on each access.
    const int32_t switched =
        (!IsLastNormalRom(rom) && speed == RAVO_SPEED_NORMAL) ? RavoOverAccess(handle, buffer) : speed;
    if (switched == 0) return false;
    uint8_t block[1 + kRomBytes];
    block[0] = kReadRom;
    // The device's answer replaces these filler bytes, so the comparison below sees the number
    // read from the bus.
    for (int i = 1; i <= kRomBytes; ++i) block[i] = kReadSlots;
    return RavoBlockIO(handle, block, sizeof block) > 0 && BlockHoldsRom(block + 1, rom);
}

int32_t SelectAtNormalSpeed(int32_t handle, const uint8_t rom[kRomBytes]) {
    RavoTrelCom(handle, RAVO_BUS_SET, RAVO_SPEED_NORMAL);
    // Recorded before the transfer, so a selection that fails below still counts as the last one
    // for SelectAtOverdrive.
    for (int i = 0; i < kRomBytes; ++i) lastNormalRom[i] = rom[i];
    uint8_t block[1 + kRomBytes];
    block[0] = kMatchRom;
    for (int i = 0; i < kRomBytes; ++i) block[1 + i] = rom[i];
    if (RavoBlockIO(handle, block, sizeof block) < 0) return 0;
    return block[0] == kMatchRom && BlockHoldsRom(block + 1, rom) ? 1 : 0;
}

}  // namespace

int32_t DefaultAccess(int32_t handle, void *buffer) {
    PortRecord *record = nullptr;
    const int32_t ready = CheckPort(handle, buffer, &record);
    if (ready != RAVO_OK) return ready;
    RavoFamilyProperties family{};
    // A failed property read counts as not capable and leads to normal speed instead of an error.
    const bool overdriveCapable = ReadFamilyProperties(handle, buffer, family) && family.overdriveCapable != 0;
    uint8_t rom[kRomBytes];
    if (!ReadCurrentRom(handle, buffer, rom)) return 0;
    // The tests run left to right, so nothing is sent at overdrive unless the mode is on and the
    // family supports it; a failed attempt falls through to normal speed.
    if (record->autoOverdrive != 0 && overdriveCapable && SelectAtOverdrive(handle, buffer, rom)) return 1;
    return SelectAtNormalSpeed(handle, rom);
}

int32_t DefaultOverAccess(int32_t handle, void *buffer) {
    PortRecord *record = nullptr;
    const int32_t ready = CheckPort(handle, buffer, &record);
    if (ready != RAVO_OK) return ready;
    // The reset and the command byte must go out at normal speed; only the number after them is
    // sent at overdrive.
    DropToNormalSpeed(handle);
    uint8_t rom[kRomBytes];
    if (!ReadCurrentRom(handle, buffer, rom)) return RAVO_E_NOT_SERVED;
    int32_t presence = RavoTouchReset(handle);
    // Only a missing echo is worth another try; any other answer ends the loop at once and is
    // judged below.
    for (int tries = 1; presence == RAVO_RESET_NO_ECHO && tries < kResetTries; ++tries)
        presence = RavoTouchReset(handle);
    if (!RavoResetFoundDevice(presence)) return 0;
    if (RavoTouchByte(handle, kOverdriveMatchRom) != kOverdriveMatchRom) return 0;
    if (RavoTrelCom(handle, RAVO_BUS_SET, RAVO_SPEED_OVERDRIVE) != RAVO_SPEED_OVERDRIVE) return 0;
    uint8_t block[kRomBytes];
    for (int i = 0; i < kRomBytes; ++i) block[i] = rom[i];
    // Failing from here on leaves the port at overdrive speed; DefaultAccess recovers because
    // SelectAtNormalSpeed sets the speed first.
    if (RavoBlockStream(handle, block, kRomBytes) != kRomBytes) return RAVO_E_PACKET;
    return BlockHoldsRom(block, rom) ? 1 : 0;
}

int32_t DefaultAutoOverDrive(int32_t handle, void *buffer, int16_t mode) {
    PortRecord *record = nullptr;
    const int32_t ready = CheckPort(handle, buffer, &record);
    if (ready != RAVO_OK) return ready;
    if (mode != 0 && mode != 1) return 0;
    // Turning the mode on changes no speed here; the next DefaultAccess does the switching.
    if (mode == 0 && record->autoOverdrive == 1) DropToNormalSpeed(handle);
    record->autoOverdrive = static_cast<uint8_t>(mode);
    return 1;
}

}  // namespace ravo
