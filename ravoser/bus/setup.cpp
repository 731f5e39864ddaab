// Setting a port up: finding the adapter and its kind.
#include "platform/serial/platform_family.h"
#include "platform/tick.h"
#include "ravoser/bus/bus_state.h"
#include "ravoser/bus/driver.h"
#include "ravoser/bus/port_chunks.h"
#include "ravoser/port/com_port.h"

namespace ravo::ser {
namespace {

// Ten characters whose echo shows that an adapter passes the line back.
constexpr uint8_t kEchoTest[10] = {0x55, 0x00, 0xE3, 0xC1, 0x41, 0x54, 0x45, 0x30, 0x0D, 0x41};

constexpr int16_t kSetUp = 1;
constexpr int16_t kSetUpResetFailed = 2;
constexpr int16_t kNoAdapter = 3;

int16_t resetMethodOverride = -1;

// Our platform layer always answers as the NT family, so the reset by break
// is chosen only through OverrideResetMethodForTests: a seam the driver tests
// keep to drive that method.
int16_t ChooseResetMethod() {
    if (resetMethodOverride >= 0) return resetMethodOverride;
    const uint32_t id = platform::serial::PlatformFamilyId();
    return (id == platform::serial::kPlatformNtFamily || id == platform::serial::kPlatformCe) ? kResetByBaud
                                                                                             : kResetByBreak;
}

// Finds the adapter kind; false when no adapter echoes with either RTS state.
bool DetectAdapterKind(int32_t session, int port) {
    PortBusState &state = BusStateOf(port);
    if (AdapterEchoCheck(session) == 1) {
        state.adapterKind = ComProbeDsr(port) == 1 ? kAdapterWithoutProgramLevel : kAdapterWithoutPullup;
        state.rtsLow = 0;
        return true;
    }
    ComRtsSignal(port, kSignalHeld);
    if (AdapterEchoCheck(session) != 1) return false;
    state.adapterKind = kAdapterWithoutProgramLevel;
    state.rtsLow = 1;
    return true;
}

}  // namespace

void OverrideResetMethodForTests(int16_t method) { resetMethodOverride = method < 0 ? -1 : method; }

int16_t AdapterEchoCheck(int32_t session) {
    if (ValidSession(session) != 1) return RAVO_E_SESSION;
    const int port = PortOfSession(session);
    ComPurge(port);
    if (ComWrite(port, 0, sizeof kEchoTest, kEchoTest) != 1) return 0;
    platform::SleepMs(20);
    uint8_t echo[sizeof kEchoTest] = {};
    int16_t waiting = 0;
    const int16_t got = ComRead(port, 0, sizeof echo, echo, &waiting);
    return (got == sizeof echo && echo[2] == 0xE3 && echo[9] == 0x41) ? 1 : 0;
}

int16_t Setup(int32_t session) {
    if (ValidSession(session) != 1) return RAVO_E_SESSION;
    const int port = PortOfSession(session);
    PortBusState &state = BusStateOf(port);
    if (state.setUp == 1) return kSetUp;
    if (ComOpen(port, kSlotBaud) == 0) return kNoAdapter;
    ForgetExchanges(port);
    ComDtrRtsSignal(port, kSignalIdle);
    Settings().resetMethod = ChooseResetMethod();
    AdapterEchoCheck(session);
    platform::SleepMs(50);
    // A first reset clears whatever the devices were doing; it needs the flag.
    state.setUp = 1;
    TouchReset(session);
    state.setUp = 0;
    if (!DetectAdapterKind(session, port)) {
        ComClose(port);
        return kNoAdapter;
    }
    state.setUp = 1;
    TrelLevel(session, RAVO_BUS_SET, RAVO_LEVEL_NORMAL, RAVO_PRIMED_NOW);
    const int16_t reset = TouchReset(session);
    if (reset == RAVO_RESET_NO_ECHO) return kSetUpResetFailed;
    return reset < 0 ? reset : kSetUp;
}

int16_t PortSetup(int32_t session) { return BusStateOf(PortOfSession(session)).setUp; }

}  // namespace ravo::ser
