// Forwarders of the search entries and of the current registration number.
#include "dispatch/forwarding.h"
#include "dispatch/port_records.h"

using namespace ravo;

namespace {

// The port's slot is bound before anything else, so the buffer is initialised
// even when the search then fails; a pass at overdrive speed starts at normal.
int32_t ForwardSearchPass(RavoEntryIndex entry, int32_t session, void *state) {
    const PortRecord *record = FindPortRecord(session, state);
    const auto search = EntryFor<RavoStateEntryFn>(session, entry);
    if (search == nullptr || record == nullptr) return kCoreGroupFailure;
    if (record->autoOverdrive != 0) DropToNormalSpeed(session);
    NoteBusTraffic(session);
    return search(session, state);
}

}  // namespace

extern "C" int32_t RavoFirst(int32_t session, void *state) {
    return ForwardSearchPass(RAVO_ENTRY_FIRST, session, state);
}

extern "C" int32_t RavoNext(int32_t session, void *state) {
    return ForwardSearchPass(RAVO_ENTRY_NEXT, session, state);
}

extern "C" int32_t RavoFirstAlarm(int32_t session, void *state) {
    return ForwardSearchPass(RAVO_ENTRY_FIRST_ALARM, session, state);
}

extern "C" int32_t RavoNextAlarm(int32_t session, void *state) {
    return ForwardSearchPass(RAVO_ENTRY_NEXT_ALARM, session, state);
}

extern "C" int32_t RavoFamilySearchSetup(int32_t session, void *state, int16_t family) {
    return ForwardWithState<RavoFamilySearchSetupFn>(RAVO_ENTRY_FAMILY_SEARCH_SETUP, session, state, family);
}

extern "C" int32_t RavoSkipFamily(int32_t session, void *state) {
    return ForwardWithState<RavoStateEntryFn>(RAVO_ENTRY_SKIP_FAMILY, session, state);
}

extern "C" int32_t RavoRom(int32_t session, void *state, int16_t rom[8]) {
    if (Missing(rom)) return kMissingBuffer;
    return ForwardWithState<RavoRomFn>(RAVO_ENTRY_ROM, session, state, rom);
}
