// The bit-by-bit tree search over the registration numbers on a port, with
// its position kept in the caller's port record. On a port whose driver has a
// search step each bit takes one driver call instead of three, a pass that
// the port's last complete search predicts goes on the bus as one block, and
// any other pass sends the part that its start already fixes as one block
// (unless the driver carries a whole pass's steps in one exchange itself).
#include "dispatch/bit_array.h"
#include "dispatch/check_codes.h"
#include "dispatch/port_records.h"
#include "network/known_prefix.h"
#include "network/network_defaults.h"
#include "network/port_checks.h"
#include "network/relisting.h"
#include "network/search_slots.h"
#include "network/whole_pass.h"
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
template <typename Slots>
bool WalkTree(int32_t handle, void *buffer, PortRecord &record, int &lastZero, Slots &slots) {
    lastZero = 0;
    for (int n = 1; n <= kRomBits; ++n) {
        const ReadPair pair = slots.read();
        int direction;
        if (pair.v == 3) return false;
        if (pair.v == 1 || pair.v == 2) {
            direction = pair.a;
        } else if (pair.v == 0) {
            direction = DiscrepancyDirection(record, n);
            if (direction == 0) lastZero = n;
            if (lastZero < kFamilyBits + 1) record.lastFamilyDiscrepancy = static_cast<uint8_t>(lastZero);
        } else {
            return false;  // a failure code from the driver, not a bit
        }
        PutBit(record.currentRom, n - 1, direction != 0);
        slots.write(direction);
        if (n % 8 == 0) AccumulateCrc8(handle, buffer, record.currentRom[n / 8 - 1]);
    }
    slots.finish();
    return record.crc8Acc == 0;
}

enum class Walked { NoPresence, Failed, Found };

template <typename Slots>
Walked WalkWith(int32_t handle, void *buffer, PortRecord &record, uint8_t command, int &lastZero, Slots slots) {
    RavoTouchByte(handle, command);
    return WalkTree(handle, buffer, record, lastZero, slots) ? Walked::Found : Walked::Failed;
}

// Step by step after the block of the pass's known prefix, where it has one
// and every bit of it agrees; otherwise (after a disagreement, from a new
// reset) step by step from the command on. A driver that carries the steps
// of a pass in one exchange gets them all.
Walked WalkFromPrefix(int32_t handle, void *buffer, PortRecord &record, uint8_t command, int &lastZero) {
    const bool prefixPays = SearchShortcutsEnabled() && !StepsRideOnOnePass(handle);
    const PrefixPlan plan = prefixPays ? PlanPrefix(record) : PrefixPlan{};
    if (plan.knownBits > 0) {
        PrefixReads reads{};
        if (SendPrefix(handle, command, record, plan, reads) && PrefixAgrees(record, plan, reads)) {
            PrefixThenSteps slots(handle, reads.pairs, plan.knownBits, plan.trailingReads);
            return WalkTree(handle, buffer, record, lastZero, slots) ? Walked::Found : Walked::Failed;
        }
        if (!RavoResetFoundDevice(RavoTouchReset(handle))) return Walked::NoPresence;
    }
    return WalkWith(handle, buffer, record, command, lastZero, StepSlots(handle));
}

// A pass on a port whose driver has a search step: predicted, it goes on the
// bus as one block and stands when every bit agrees; otherwise (or after a
// disagreement, from a new reset) from its known prefix on.
Walked WalkWithSteps(int32_t handle, void *buffer, PortRecord &record, uint8_t command, int &lastZero) {
    uint8_t predicted[kRomBytes];
    if (PredictPass(handle, command, record, predicted)) {
        int32_t pairs[kRomBits];
        if (SendWholePass(handle, command, predicted, pairs) && PassAgrees(record, predicted, pairs)) {
            ReplaySlots slots(pairs);
            return WalkTree(handle, buffer, record, lastZero, slots) ? Walked::Found : Walked::Failed;
        }
        if (!RavoResetFoundDevice(RavoTouchReset(handle))) return Walked::NoPresence;
    }
    return WalkFromPrefix(handle, buffer, record, command, lastZero);
}

Walked WalkPass(int32_t handle, void *buffer, PortRecord &record, uint8_t command, bool steps, int &lastZero) {
    if (!RavoResetFoundDevice(RavoTouchReset(handle))) return Walked::NoPresence;
    if (steps) return WalkWithSteps(handle, buffer, record, command, lastZero);
    return WalkWith(handle, buffer, record, command, lastZero, BitSlots(handle));
}

// The search fields as the walk leaves them; the pass's result.
int32_t ConcludePass(PortRecord &record, Walked walked, int lastZero) {
    if (walked == Walked::NoPresence) {
        record.lastDiscrepancy = 0;
        return 0;
    }
    if (walked == Walked::Found) {
        record.lastDiscrepancy = static_cast<uint8_t>(lastZero);
        record.lastDeviceFound = lastZero == 0 ? 1 : 0;
        if (record.currentRom[0] != 0) return 1;
    }
    ForgetSearch(record);
    return 0;
}

PassOutcome OutcomeOf(Walked walked, int32_t result) {
    if (walked == Walked::NoPresence) return PassOutcome::NoDevice;
    return result == 1 ? PassOutcome::Found : PassOutcome::NotFound;
}

int32_t SearchPass(int32_t handle, void *buffer, uint8_t command) {
    PortRecord *record = nullptr;
    const int32_t ready = CheckPort(handle, buffer, &record);
    if (ready != RAVO_OK) return ready;
    record->crc8Acc = 0;
    record->listPosition = 0;
    if (record->lastDeviceFound != 0) {
        ForgetSearch(*record);
        return 0;
    }
    const bool steps = HasSearchStep(handle);
    const PassStart start = PassStartOf(*record);
    int lastZero = 0;
    const Walked walked = WalkPass(handle, buffer, *record, command, steps, lastZero);
    const int32_t result = ConcludePass(*record, walked, lastZero);
    if (steps) NotePass(handle, command, start, *record, OutcomeOf(walked, result));
    return result;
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
