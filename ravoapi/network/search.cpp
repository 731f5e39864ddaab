// The bit-by-bit tree search over the registration numbers on a port, with
// its position kept in the caller's port record.
#include "dispatch/bit_array.h"
#include "dispatch/check_codes.h"
#include "dispatch/port_records.h"
#include "network/network_defaults.h"
#include "network/port_checks.h"
#include "ravo_driver.h"
#include "trel/commands.h"

namespace ravo {
namespace {

constexpr int kFamilyBits = 8;

void ForgetSearch(PortRecord &record) {
    record.lastDiscrepancy = 0;
    record.lastDeviceFound = 0;
    record.lastFamilyDiscrepancy = 0;
}

// Walks the tree once from the top; true when all 64 bits were taken and the
// number's CRC-8 checks. lastZero gets the deepest 0-branch taken.
bool WalkTree(int32_t handle, void *buffer, PortRecord &record, int &lastZero) {
    lastZero = 0;
    for (int n = 1; n <= kRomBits; ++n) {
        const int32_t a = RavoTouchBit(handle, 1);
        const int32_t b = RavoTouchBit(handle, 1);
        const int32_t v = 2 * a + b;
        int direction;
        if (v == 3) return false;
        if (v == 1 || v == 2) {
            direction = a;
        } else if (v == 0) {
            if (n < record.lastDiscrepancy) direction = TestBit(record.currentRom, n - 1) ? 1 : 0;
            else direction = (n == record.lastDiscrepancy) ? 1 : 0;
            if (direction == 0) lastZero = n;
            if (lastZero < kFamilyBits + 1) record.lastFamilyDiscrepancy = static_cast<uint8_t>(lastZero);
        } else {
            return false;  // a failure code from the driver, not a bit
        }
        PutBit(record.currentRom, n - 1, direction != 0);
        RavoTouchBit(handle, static_cast<int16_t>(direction));
        if (n % 8 == 0) AccumulateCrc8(handle, buffer, record.currentRom[n / 8 - 1]);
    }
    return record.crc8Acc == 0;
}

int32_t SearchPass(int32_t handle, void *buffer, uint8_t command) {
    PortRecord *record = nullptr;
    const int32_t ready = CheckPort(handle, buffer, &record);
    if (ready != RAVO_OK) return ready;
    record->crc8Acc = 0;
    record->listPosition = 0;
    if (record->lastDeviceFound == 0) {
        const int32_t presence = RavoTouchReset(handle);
        if (!RavoResetFoundDevice(presence)) {
            record->lastDiscrepancy = 0;
            return 0;
        }
        RavoTouchByte(handle, command);
        int lastZero = 0;
        if (WalkTree(handle, buffer, *record, lastZero)) {
            record->lastDiscrepancy = static_cast<uint8_t>(lastZero);
            record->lastDeviceFound = lastZero == 0 ? 1 : 0;
            if (record->currentRom[0] != 0) return 1;
        }
    }
    ForgetSearch(*record);
    return 0;
}

int32_t StartSearch(int32_t handle, void *buffer, uint8_t command) {
    PortRecord *record = nullptr;
    const int32_t ready = CheckPort(handle, buffer, &record, false);
    if (ready != RAVO_OK) return ready;
    ForgetSearch(*record);
    return SearchPass(handle, buffer, command);
}

}  // namespace

int32_t DefaultFirst(int32_t handle, void *buffer) { return StartSearch(handle, buffer, kSearchRom); }
int32_t DefaultNext(int32_t handle, void *buffer) { return SearchPass(handle, buffer, kSearchRom); }
int32_t DefaultFirstAlarm(int32_t handle, void *buffer) { return StartSearch(handle, buffer, kAlarmSearchRom); }
int32_t DefaultNextAlarm(int32_t handle, void *buffer) { return SearchPass(handle, buffer, kAlarmSearchRom); }

int32_t DefaultFamilySearchSetup(int32_t handle, void *buffer, int16_t family) {
    if (family >= 256) return 0;
    PortRecord *record = nullptr;
    const int32_t ready = CheckPort(handle, buffer, &record);
    if (ready != RAVO_OK) return ready;
    int16_t number[kRomBytes] = {family, 0, 0, 0, 0, 0, 0, 0};
    RavoRom(handle, buffer, number);
    record->lastDiscrepancy = kRomBits;
    record->lastDeviceFound = 0;
    return 1;
}

int32_t DefaultSkipFamily(int32_t handle, void *buffer) {
    PortRecord *record = nullptr;
    const int32_t ready = CheckPort(handle, buffer, &record);
    if (ready != RAVO_OK) return ready;
    record->lastDiscrepancy = record->lastFamilyDiscrepancy;
    if (record->lastDiscrepancy == 0) record->lastDeviceFound = 1;
    return 1;
}

}  // namespace ravo

extern "C" RAVO_API int32_t RavoSearchState(int32_t session, void *state, int16_t operation,
                                            RavoSearchStateRecord *saved) {
    ravo::PortRecord *record = ravo::FindPortRecord(session, state);
    if (record == nullptr || saved == nullptr) return 0;
    if (operation != 0) {
        for (int i = 0; i < ravo::kRomBytes; ++i) saved->currentRom[i] = record->currentRom[i];
        saved->lastDiscrepancy = record->lastDiscrepancy;
        saved->lastFamilyDiscrepancy = record->lastFamilyDiscrepancy;
        saved->lastDeviceFound = record->lastDeviceFound;
    } else {
        for (int i = 0; i < ravo::kRomBytes; ++i) record->currentRom[i] = saved->currentRom[i];
        record->lastDiscrepancy = saved->lastDiscrepancy;
        record->lastFamilyDiscrepancy = saved->lastFamilyDiscrepancy;
        record->lastDeviceFound = saved->lastDeviceFound;
    }
    return 1;
}
