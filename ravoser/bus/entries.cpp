// The driver entries that ravoapi binds by name.
#include "ravo_driver.h"
#include "ravoser/bus/driver.h"

using namespace ravo::ser;

extern "C" {

// The options argument is ignored. A handle of 0 means the port number, port type or opening
// failed; a non-zero handle does not prove that an adapter was found, since StartSession drops the
// result of Setup.
RAVO_API int32_t RavoExtendedStartSession(int16_t port, int16_t portType, void * /*options*/) {
    return StartSession(port, portType);
}
RAVO_API int32_t RavoValidSession(int32_t session) { return ValidSession(session); }
RAVO_API int32_t RavoEndSession(int32_t session) { return EndSession(session); }
// Unlike RavoEndSession, this leaves the handle in the session table, so RavoSetup with the same
// handle can open the port again.
RAVO_API int32_t RavoClose(int32_t session) { return Close(session); }
// Returns 1 at once, without touching the port, when its set-up flag is already 1.
RAVO_API int32_t RavoSetup(int32_t session) { return Setup(session); }
RAVO_API int32_t RavoPortSetup(int32_t session) { return PortSetup(session); }
RAVO_API int32_t RavoTouchReset(int32_t session) { return TouchReset(session); }
RAVO_API int32_t RavoTouchBit(int32_t session, int16_t bit) { return TouchBit(session, bit); }
RAVO_API int32_t RavoTouchByte(int32_t session, int16_t byte) { return TouchByte(session, byte); }
// Works in place: each byte sent is overwritten by the byte read, and success returns the length.
RAVO_API int32_t RavoBlockStream(int32_t session, uint8_t *block, int16_t length) {
    return BlockStream(session, block, length);
}
RAVO_API int32_t RavoTrelLevel(int32_t session, int16_t operation, int16_t level, int16_t primed) {
    return TrelLevel(session, operation, level, primed);
}
RAVO_API int32_t RavoTrelCom(int32_t session, int16_t operation, int16_t speed) {
    return TrelCom(session, operation, speed);
}
RAVO_API int32_t RavoProgramPulse(int32_t session) { return ProgramPulse(session); }
RAVO_API int32_t RavoGetAdapterSpec(int32_t session, RavoAdapterRecord *record) {
    return GetAdapterSpec(session, record);
}
RAVO_API int32_t RavoLine(int32_t session, RavoLineRecord *line) { return Line(session, line); }

}  // extern "C"
