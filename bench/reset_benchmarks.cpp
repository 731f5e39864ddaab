// A hundred resets on a bus of one device: what each costs the calling
// thread's CPU while the driver waits the 5 ms the devices need after it.
#include "device_images.h"
#include "ravo_driver.h"
#include "ravoapi.h"
#include "scenario.h"

namespace ravobench {
namespace {

constexpr int kResets = 100;
constexpr double kMostCpuPerResetMs = 0.3;

void Resets(benchmark::State &state, const Variant &variant) {
    trelsim::BusDescription description;
    description.devices.push_back({BlankDevice(kRomOnlyFamily, 0x8E5E7), {}});
    VirtualBus bus(description, variant);
    if (!bus.ok()) return state.SkipWithError("no session");
    Meter meter("Reset/" + std::to_string(kResets), variant);
    auto resets = [&]() -> int32_t {
        for (int i = 0; i < kResets; ++i) {
            const int32_t presence = RavoTouchReset(bus.session());
            if (presence != RAVO_RESET_PRESENCE) return presence;
        }
        return kResets;
    };
    MeasureLoop(state, bus, meter, [] {}, resets, kResets);
    const double perReset = meter.perIteration().cpuPerResetMs();
    char verdict[96];
    std::snprintf(verdict, sizeof verdict, "%.3f ms CPU per reset (target <=%.1f) %s", perReset, kMostCpuPerResetMs,
                  perReset <= kMostCpuPerResetMs ? "met" : "MISSED");
    meter.report(state, verdict);
}

}  // namespace

void RegisterResetScenarios(const RunOptions &options) { RegisterScenario("Reset/" + std::to_string(kResets), options, Resets); }

}  // namespace ravobench
