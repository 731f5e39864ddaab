// Bus levels (normal, strong pull-up, held low, programming level), the bus
// speed and the programming pulse.
#include "ravoser/bus/bus_state.h"
#include "ravoser/bus/driver.h"
#include "ravoser/port/com_port.h"

namespace ravo::ser {
namespace {

constexpr int16_t kProgramPulseMs = 1;

// The range test relies on normal being the lowest level code and the programming level the
// highest. Each adapter kind then loses one level: kind 0 the strong pull-up, kind 1 the
// programming level. Holding the bus low is open to both.
bool LevelAllowed(int16_t kind, int16_t level) {
    if (level < RAVO_LEVEL_NORMAL || level > RAVO_LEVEL_PROGRAM) return false;
    if (level == RAVO_LEVEL_STRONG_PULLUP && kind == kAdapterWithoutPullup) return false;
    if (level == RAVO_LEVEL_PROGRAM && kind == kAdapterWithoutProgramLevel) return false;
    return true;
}

void SwitchLines(int port, int16_t kind, int16_t level) {
    switch (level) {
        case RAVO_LEVEL_NORMAL:
            ComBreakSignal(port, kSignalIdle);
            ComDtrRtsSignal(port, kSignalIdle);
            // On kind 1 a held RTS is what separates the normal level from the strong pull-up,
            // which leaves RTS idle. It has to follow the DTR and RTS call above, which would
            // otherwise undo it.
            if (kind == kAdapterWithoutProgramLevel) ComRtsSignal(port, kSignalHeld);
            break;
        case RAVO_LEVEL_STRONG_PULLUP:
            ComRtsSignal(port, kSignalIdle);
            ComBreakSignal(port, kSignalIdle);
            ComDtrRtsSignal(port, kSignalIdle);
            break;
        case RAVO_LEVEL_BREAK:
            ComDtrRtsSignal(port, kSignalHeld);
            ComBreakSignal(port, kSignalHeld);
            break;
        case RAVO_LEVEL_PROGRAM:
            ComBreakSignal(port, kSignalIdle);
            ComRtsSignal(port, kSignalHeld);
            break;
        default:
            break;
    }
}

}  // namespace

int16_t TrelLevel(int32_t session, int16_t operation, int16_t level, int16_t primed) {
    const int16_t check = CheckPort(session);
    if (check != 0) return check;
    const int port = PortOfSession(session);
    PortBusState &state = BusStateOf(port);
    // Every operation other than a set counts as a read here, whereas TrelCom refuses unknown
    // operations.
    if (operation != RAVO_BUS_SET) return state.busLevel;
    // Primed levels are checked now too, so ApplyPrimedLevel later works with a level this adapter
    // kind accepts.
    if (primed < RAVO_PRIMED_NOW || primed > RAVO_PRIMED_AFTER_BYTE || !LevelAllowed(state.adapterKind, level)) {
        return RAVO_E_UNSUPPORTED;
    }
    // Priming moves no line and returns the level still in force. A port remembers one primed
    // level, so a second request replaces the first.
    if (primed != RAVO_PRIMED_NOW) {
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
    const int16_t check = CheckPort(session);
    if (check != 0) return check;
    PortBusState &state = BusStateOf(PortOfSession(session));
    if (operation == RAVO_BUS_READ) return state.speed;
    const bool served = speed == RAVO_SPEED_NORMAL || speed == RAVO_SPEED_FLEXIBLE;
    if (operation != RAVO_BUS_SET || !served) return RAVO_E_UNSUPPORTED;
    state.speed = speed;
    return state.speed;
}

int16_t ProgramPulse(int32_t session) {
    if (ValidSession(session) != 1) return RAVO_E_SESSION;
    const int port = PortOfSession(session);
    // Tested before CheckPortForBus, so a refused pulse leaves the present bus level alone.
    if (BusStateOf(port).adapterKind == kAdapterWithoutProgramLevel) return RAVO_E_UNSUPPORTED;
    const int16_t start = CheckPortForBus(session);
    if (start != 0) return start;
    // This passes a duration in milliseconds where other calls pass held or idle.
    ComRtsSignal(port, kProgramPulseMs);
    return 1;
}

}  // namespace ravo::ser
