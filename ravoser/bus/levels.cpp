// Bus levels (normal, strong pull-up, held low, programming level), the bus
// speed and the programming pulse.
#include "ravoser/bus/bus_state.h"
#include "ravoser/bus/driver.h"
#include "ravoser/port/com_port.h"

namespace ravo::ser {
namespace {

constexpr int16_t kSpeedNormal = 0;
constexpr int16_t kSpeedFlexible = 2;
constexpr int16_t kProgramPulseMs = 1;

// Kind 0 adapters have no strong pull-up, kind 1 adapters no programming level.
bool LevelAllowed(int16_t kind, int16_t level) {
    if (level < kLevelNormal || level > kLevelProgram) return false;
    if (level == kLevelStrongPullup && kind == 0) return false;
    if (level == kLevelProgram && kind == 1) return false;
    return true;
}

void SwitchLines(int port, int16_t kind, int16_t level) {
    switch (level) {
        case kLevelNormal:
            ComBreakSignal(port, 0);
            ComDtrRtsSignal(port, 0);
            if (kind == 1) ComRtsSignal(port, -1);
            break;
        case kLevelStrongPullup:
            ComRtsSignal(port, 0);
            ComBreakSignal(port, 0);
            ComDtrRtsSignal(port, 0);
            break;
        case kLevelBreak:
            ComDtrRtsSignal(port, -1);
            ComBreakSignal(port, -1);
            break;
        case kLevelProgram:
            ComBreakSignal(port, 0);
            ComRtsSignal(port, -1);
            break;
        default:
            break;
    }
}

int16_t CheckedPort(int32_t session) {
    if (ValidSession(session) != 1) return RAVO_E_SESSION;
    if (BusStateOf(PortOfSession(session)).setUp != 1) return RAVO_E_PORT;
    return 0;
}

}  // namespace

int16_t TrelLevel(int32_t session, int16_t operation, int16_t level, int16_t primed) {
    const int16_t check = CheckedPort(session);
    if (check != 0) return check;
    const int port = PortOfSession(session);
    PortBusState &state = BusStateOf(port);
    if (operation != 0) return state.busLevel;
    if (primed < kPrimedNone || primed > kPrimedAfterByte || !LevelAllowed(state.adapterKind, level)) {
        return RAVO_E_UNSUPPORTED;
    }
    if (primed != kPrimedNone) {
        state.primedKind = primed;
        state.primedLevel = level;
        return state.busLevel;
    }
    ComPurge(port);
    state.busLevel = level;
    SwitchLines(port, state.adapterKind, level);
    return state.busLevel;
}

// Speed code 1 (overdrive) is refused: this adapter has none. The code only
// picks the pattern-table row; the baud rate stays.
int16_t TrelCom(int32_t session, int16_t operation, int16_t speed) {
    const int16_t check = CheckedPort(session);
    if (check != 0) return check;
    PortBusState &state = BusStateOf(PortOfSession(session));
    if (operation == 1) return state.speed;
    if (operation != 0 || (speed != kSpeedNormal && speed != kSpeedFlexible)) return RAVO_E_UNSUPPORTED;
    state.speed = speed;
    return state.speed;
}

int16_t ProgramPulse(int32_t session) {
    if (ValidSession(session) != 1) return RAVO_E_SESSION;
    const int port = PortOfSession(session);
    if (BusStateOf(port).adapterKind == 1) return RAVO_E_UNSUPPORTED;
    const int16_t start = BeginBusEntry(session);
    if (start != 0) return start;
    ComRtsSignal(port, kProgramPulseMs);
    return 1;
}

}  // namespace ravo::ser
