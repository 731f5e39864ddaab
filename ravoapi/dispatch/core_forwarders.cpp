// Forwarders of the low-level core entries; RAVO_E_NO_DRIVER without module or entry.
#include "dispatch/forwarding.h"

using namespace ravo;

// The index selects the entry and the Fn type gives the signature it is called with, so both must
// name the same entry. DefaultEntryFor returns null for this one.
extern "C" int32_t RavoSetup(int32_t session) {
    return Forward<RavoSetupFn>(RAVO_ENTRY_SETUP, kCoreGroupFailure, session);
}

extern "C" int32_t RavoPortSetup(int32_t session) {
    return Forward<RavoPortSetupFn>(RAVO_ENTRY_PORT_SETUP, kCoreGroupFailure, session);
}

extern "C" int32_t RavoClose(int32_t session) {
    return Forward<RavoCloseFn>(RAVO_ENTRY_CLOSE, kCoreGroupFailure, session);
}

extern "C" int32_t RavoTouchReset(int32_t session) {
    return Forward<RavoTouchResetFn>(RAVO_ENTRY_TOUCH_RESET, kCoreGroupFailure, session);
}

extern "C" int32_t RavoTouchBit(int32_t session, int16_t bit) {
    return Forward<RavoTouchBitFn>(RAVO_ENTRY_TOUCH_BIT, kCoreGroupFailure, session, bit);
}

extern "C" int32_t RavoTouchByte(int32_t session, int16_t byte) {
    return Forward<RavoTouchByteFn>(RAVO_ENTRY_TOUCH_BYTE, kCoreGroupFailure, session, byte);
}

extern "C" int32_t RavoGetAdapterSpec(int32_t session, RavoAdapterRecord *record) {
    // The record is checked first: kMissingBuffer takes precedence over kCoreGroupFailure when
    // both would apply.
    if (Missing(record)) return kMissingBuffer;
    return Forward<RavoGetAdapterSpecFn>(RAVO_ENTRY_GET_ADAPTER_SPEC, kCoreGroupFailure, session, record);
}

extern "C" int32_t RavoSearch(int32_t session, int32_t reserved, int16_t direction, int16_t readPair,
                              int16_t reservedToo) {
    // Arguments pass through unchecked; the entry itself judges them. The one in search_step.cpp
    // refuses nonzero reserved values, and for direction -1 with readPair 1 it returns 2 x first
    // bit + second, so bits 1 and 0 give 2.
    return Forward<RavoSearchFn>(RAVO_ENTRY_SEARCH, kCoreGroupFailure, session, reserved, direction, readPair,
                                 reservedToo);
}
