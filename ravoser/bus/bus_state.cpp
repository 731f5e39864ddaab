#include "ravoser/bus/bus_state.h"

namespace ravo::ser {
namespace {
PortBusState portStates[kPortCount];
DriverSettings settings;
}  // namespace

PortBusState &BusStateOf(int port) { return portStates[RavoHandlePort(port)]; }

DriverSettings &Settings() { return settings; }

void ResetBusStateForTests() {
    for (PortBusState &state : portStates) state = PortBusState{};
    settings = DriverSettings{};
}

uint8_t SlotCharacter(int port, int bit) {
    const PatternRow &row = settings.pattern[BusStateOf(port).speed];
    return bit ? row.oneSlot : row.zeroSlot;
}

int SampledBit(int port, uint8_t echo) {
    return (echo & settings.pattern[BusStateOf(port).speed].echoMask) != 0 ? 1 : 0;
}

}  // namespace ravo::ser
