// The driver entries that ravoapi binds by name: the serial driver's
// sessions, set-up and bus primitives, on the active adapter where set-up
// found one (bus_dispatch.h).
#include "ravo_driver.h"
#include "ravoact/bus_dispatch.h"
#include "ravoser/bus/driver.h"

using namespace ravo;

extern "C" {

// The result of the set-up is dropped here, so a nonzero handle tells only that the port opened; a
// caller that needs the outcome calls RavoSetup. When the open gives 0, no set-up is tried.
RAVO_API int32_t RavoExtendedStartSession(int16_t port, int16_t portType, void * /*options*/) {
    const int32_t handle = ser::OpenSession(port, portType);
    if (handle != 0) act::Setup(handle);
    return handle;
}
RAVO_API int32_t RavoValidSession(int32_t session) { return ser::ValidSession(session); }
// The adapter is left idle first, because that step takes the session handle, which the second
// call ends.
RAVO_API int32_t RavoEndSession(int32_t session) {
    act::LeaveAdapterIdle(session);
    return ser::EndSession(session);
}
RAVO_API int32_t RavoClose(int32_t session) {
    act::LeaveAdapterIdle(session);
    return ser::Close(session);
}
RAVO_API int32_t RavoSetup(int32_t session) { return act::Setup(session); }
RAVO_API int32_t RavoPortSetup(int32_t session) { return ser::PortSetup(session); }
// A negative result is a failure; any other has to go through RavoResetFoundDevice to tell whether
// a device answered.
RAVO_API int32_t RavoTouchReset(int32_t session) { return act::TouchReset(session); }
RAVO_API int32_t RavoTouchBit(int32_t session, int16_t bit) { return act::TouchBit(session, bit); }
RAVO_API int32_t RavoTouchByte(int32_t session, int16_t byte) { return act::TouchByte(session, byte); }
// The answers replace the bytes sent, in the caller's own array, so read slots must be filled in
// beforehand. Success returns the length, a failure a negative code.
RAVO_API int32_t RavoBlockStream(int32_t session, uint8_t *block, int16_t length) {
    return act::BlockStream(session, block, length);
}
RAVO_API int32_t RavoTrelLevel(int32_t session, int16_t operation, int16_t level, int16_t primed) {
    return act::TrelLevel(session, operation, level, primed);
}
RAVO_API int32_t RavoTrelCom(int32_t session, int16_t operation, int16_t speed) {
    return act::TrelCom(session, operation, speed);
}
RAVO_API int32_t RavoProgramPulse(int32_t session) { return act::ProgramPulse(session); }
RAVO_API int32_t RavoGetAdapterSpec(int32_t session, RavoAdapterRecord *record) {
    return act::GetAdapterSpec(session, record);
}
// Goes straight to the serial driver, as RavoPortSetup does, without passing through act.
RAVO_API int32_t RavoLine(int32_t session, RavoLineRecord *line) { return ser::Line(session, line); }

}  // extern "C"
