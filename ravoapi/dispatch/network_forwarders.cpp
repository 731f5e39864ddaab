// Forwarders of the selection, page, packet and programming entries.
#include "dispatch/forwarding.h"

using namespace ravo;

// The entry is looked up before the state buffer is tested, so with no module loaded the result is
// RAVO_E_NO_DRIVER even when state is null.
extern "C" int32_t RavoAccess(int32_t session, void *state) {
    return ForwardWithState<RavoStateEntryFn>(RAVO_ENTRY_ACCESS, session, state);
}

extern "C" int32_t RavoOverAccess(int32_t session, void *state) {
    return ForwardWithState<RavoStateEntryFn>(RAVO_ENTRY_OVER_ACCESS, session, state);
}

extern "C" int32_t RavoStrongAccess(int32_t session, void *state) {
    return ForwardWithState<RavoStateEntryFn>(RAVO_ENTRY_STRONG_ACCESS, session, state);
}

extern "C" int32_t RavoStrongAlarmAccess(int32_t session, void *state) {
    return ForwardWithState<RavoStateEntryFn>(RAVO_ENTRY_STRONG_ALARM_ACCESS, session, state);
}

// The function type has to match the entry named beside it: the bound address is cast from a plain
// pointer, so the compiler cannot notice a wrong pairing.
extern "C" int32_t RavoAutoOverDrive(int32_t session, void *state, int16_t mode) {
    return ForwardWithState<RavoAutoOverDriveFn>(RAVO_ENTRY_AUTO_OVER_DRIVE, session, state, mode);
}

extern "C" int32_t RavoReadPacket(int32_t session, void *state, int16_t page, uint8_t *buffer, int16_t maxLength) {
    // Tested ahead of the lookup, so a null buffer gives RAVO_E_TRANSFER even without a driver.
    // maxLength plays no part in the test.
    if (Missing(buffer)) return kMissingBuffer;
    return ForwardWithState<RavoReadPacketFn>(RAVO_ENTRY_READ_PACKET, session, state, page, buffer, maxLength);
}

extern "C" int32_t RavoWritePacket(int32_t session, void *state, int16_t page, const uint8_t *data,
                                   int16_t length) {
    // Null data is refused only for a positive length; an empty packet may come without a pointer,
    // and the entry then receives the null.
    if (Missing(data, length)) return kMissingBuffer;
    return ForwardWithState<RavoWritePacketFn>(RAVO_ENTRY_WRITE_PACKET, session, state, page, data, length);
}

extern "C" int32_t RavoExtendedReadPage(int32_t session, void *state, int16_t page, uint8_t *buffer,
                                        int16_t mode) {
    // The buffer has to take the page and one byte more, up to 41 bytes for a page with counters
    // (32 + 8 + 1).
    if (Missing(buffer)) return kMissingBuffer;
    return ForwardWithState<RavoExtendedReadPageFn>(RAVO_ENTRY_EXTENDED_READ_PAGE, session, state, page, buffer,
                                                    mode);
}

extern "C" int32_t RavoProgramByte(int32_t session, void *state, int16_t value, int16_t address, int16_t mode,
                                   int16_t *bitsPerPass, int16_t force) {
    // Needed on every call, whatever value, mode and force say.
    if (Missing(bitsPerPass)) return kMissingBuffer;
    return ForwardWithState<RavoProgramByteFn>(RAVO_ENTRY_PROGRAM_BYTE, session, state, value, address, mode,
                                               bitsPerPass, force);
}

extern "C" int32_t RavoProgramBlock(int32_t session, void *state, uint8_t *bytes, int16_t count, int16_t address,
                                    int16_t *bitsPerPass) {
    // With a count of 0 bytes may be null, but bitsPerPass is still required.
    if (Missing(bytes, count) || Missing(bitsPerPass)) return kMissingBuffer;
    return ForwardWithState<RavoProgramBlockFn>(RAVO_ENTRY_PROGRAM_BLOCK, session, state, bytes, count, address,
                                                bitsPerPass);
}

extern "C" int32_t RavoBlockIO(int32_t session, uint8_t *block, int16_t length) {
    if (Missing(block, length)) return kMissingBuffer;
    // This entry takes no state buffer, hence plain Forward, with the group's failure code passed
    // explicitly to match the other entries here.
    return Forward<RavoBlockIOFn>(RAVO_ENTRY_BLOCK_IO, kCoreGroupFailure, session, block, length);
}
