// Session handles: one session per port, counter value in bits 8 to 19.
#include <atomic>

#include "platform/tick.h"
#include "ravoser/bus/bus_state.h"
#include "ravoser/bus/driver.h"
#include "ravoser/port/com_port.h"

namespace ravo::ser {
namespace {

constexpr int32_t kNoSession = -1;
constexpr int32_t kCounterLimit = 4094;  // counter values run 1 to 4093

int32_t sessionTable[kPortCount] = {kNoSession, kNoSession, kNoSession, kNoSession, kNoSession, kNoSession,
                                kNoSession, kNoSession, kNoSession, kNoSession, kNoSession, kNoSession,
                                kNoSession, kNoSession, kNoSession, kNoSession};
// Sessions on different ports may start at once from different threads.
std::atomic<int32_t> sessionCounter{1};

// The counter value for a new session, advanced for the next one.
int32_t TakeCounterValue() {
    int32_t current = sessionCounter.load();
    int32_t taken = 0;
    do {
        taken = current >= kCounterLimit ? 1 : current;
    } while (!sessionCounter.compare_exchange_weak(current, taken + 1));
    return taken;
}

// Lowering the thread's priority around the pause needs privileges on Linux
// to raise it again, so the pause is kept and the priority left alone.
void PauseAfterSession() { platform::SleepMs(20); }

}  // namespace

void ResetSessionsForTests() {
    for (int32_t &entry : sessionTable) entry = kNoSession;
    sessionCounter = 1;
}

int PortOfSession(int32_t session) { return RavoHandlePort(session); }

int32_t OpenSession(int16_t port, int16_t portType) {
    if (port < 0 || port >= kPortCount || portType < 0 || portType > 0x0F) return 0;
    if (ComOpen(port, kResetBaud) == 0) return 0;
    const int32_t handle = RavoMakeHandle(TakeCounterValue(), portType, port);
    sessionTable[port] = handle;
    return handle;
}

int32_t StartSession(int16_t port, int16_t portType) {
    const int32_t handle = OpenSession(port, portType);
    if (handle != 0) Setup(handle);
    return handle;
}

int16_t ValidSession(int32_t session) { return sessionTable[PortOfSession(session)] == session ? 1 : 0; }

// Ending a session also clears the set-up flag, so that the next session on
// the port sets the adapter up again instead of finding it "set up" at the
// 9600 baud its start leaves the port at.
int16_t EndSession(int32_t session) {
    const int port = PortOfSession(session);
    // Another session keeps the port.
    if (sessionTable[port] != session && sessionTable[port] != kNoSession) return 0;
    sessionTable[port] = kNoSession;
    if (ComIsOpen(port)) ComClose(port);
    BusStateOf(port).setUp = 0;
    PauseAfterSession();
    return 1;
}

int16_t Close(int32_t session) {
    if (ValidSession(session) != 1) return RAVO_E_SESSION;
    const int port = PortOfSession(session);
    ComClose(port);
    BusStateOf(port).setUp = 0;
    return 1;
}

}  // namespace ravo::ser
