// Whether the port can program what a run needs, asked before the run
// programs anything and without a programming pulse.
//
// A driver's RavoProgramBlock answers a call with no bytes without touching
// the bus: RAVO_E_NO_DRIVER when the driver has no block programming (the
// forwarder's answer for a missing entry), another failure when its adapter cannot
// give programming pulses, 0 or more when it can. A driver without it
// programs byte by byte through ravoapi's default, and then the adapter
// identification tells the adapters that cannot program: kind 1 (a powered
// adapter, which has no programming level) and kind 0 variant 0 (found to
// keep echoing with RTS dropped: no programming voltage). Where the
// identification cannot tell, or the driver offers none, the run goes on;
// its order keeps a failed first byte from harming what the device holds.
#include "jobs/program_run.h"
#include "ravoapi.h"

namespace ravo {
namespace {

constexpr uint16_t kPoweredAdapter = 1;
constexpr uint16_t kPassiveAdapter = 0;
constexpr uint16_t kNoProgrammingVoltage = 0;

bool AdapterCannotProgram(int32_t handle) {
    RavoAdapterRecord adapter{};
    if (RavoGetAdapterSpec(handle, &adapter) != 1) return false;
    if (adapter.kind == kPoweredAdapter) return true;
    return adapter.kind == kPassiveAdapter && adapter.variant == kNoProgrammingVoltage;
}

}  // namespace

int32_t CheckProgrammingCapability(int32_t handle, void *buffer, bool needsPackets) {
    uint8_t none = 0xFF;
    int16_t bitsPerPass = 8;
    const int32_t probe = RavoProgramBlock(handle, buffer, &none, 0, 0, &bitsPerPass);
    if (probe == RAVO_E_SESSION) return RAVO_E_SESSION;
    if (probe >= 0) return 1;
    if (probe != RAVO_E_NO_DRIVER || needsPackets) return RAVO_E_JOB;
    return AdapterCannotProgram(handle) ? RAVO_E_JOB : 1;
}

}  // namespace ravo
