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
    const DriverSettings atLoad;
    settings.resetMethod = atLoad.resetMethod.load();
    for (int16_t speed = 0; speed < kSpeedCodes; ++speed) settings.pattern[speed] = atLoad.pattern[speed].load();
    settings.chunkSize = atLoad.chunkSize.load();
    settings.chunksFitPorts = atLoad.chunksFitPorts.load();
}

uint8_t SlotCharacter(int port, int bit) {
    // The row is loaded once as a whole, so a replacement through Line from another thread cannot
    // mix old and new characters.
    const PatternRow row = settings.pattern[BusStateOf(port).speed];
    return bit ? row.oneSlot : row.zeroSlot;
}

int SampledBit(int port, uint8_t echo) {
    return (echo & settings.pattern[BusStateOf(port).speed].load().echoMask) != 0 ? 1 : 0;
}

}  // namespace ravo::ser
