// Forwarders of the bus hardware entries; RAVO_E_UNSUPPORTED without module or entry.
#include "dispatch/forwarding.h"

using namespace ravo;

// RAVO_ENTRY_PROGRAM_PULSE has no case in DefaultEntryFor, so kBusHardwareGroupFailure is the
// answer when the module lacks it.
extern "C" int32_t RavoProgramPulse(int32_t session) {
    return Forward<RavoProgramPulseFn>(RAVO_ENTRY_PROGRAM_PULSE, kBusHardwareGroupFailure, session);
}

extern "C" int32_t RavoLine(int32_t session, RavoLineRecord *line) {
    // Checked before Forward, so a missing record yields kMissingBuffer even where the module or
    // entry is absent too.
    if (Missing(line)) return kMissingBuffer;
    return Forward<RavoLineFn>(RAVO_ENTRY_LINE, kBusHardwareGroupFailure, session, line);
}

extern "C" int32_t RavoTrelCom(int32_t session, int16_t operation, int16_t speed) {
    return Forward<RavoTrelComFn>(RAVO_ENTRY_TREL_COM, kBusHardwareGroupFailure, session, operation, speed);
}

extern "C" int32_t RavoTrelLevel(int32_t session, int16_t operation, int16_t level, int16_t primed) {
    return Forward<RavoTrelLevelFn>(RAVO_ENTRY_TREL_LEVEL, kBusHardwareGroupFailure, session, operation, level,
                                    primed);
}

extern "C" int32_t RavoBlockStream(int32_t session, uint8_t *block, int16_t length) {
    // The length is checked together with the block, again ahead of forwarding. Unlike this file's
    // other entries, this one has a default, DefaultBlockStream.
    if (Missing(block, length)) return kMissingBuffer;
    return Forward<RavoBlockStreamFn>(RAVO_ENTRY_BLOCK_STREAM, kBusHardwareGroupFailure, session, block, length);
}
