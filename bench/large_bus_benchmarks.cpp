// A very large bus as `ravo --virtual FILE list` meets it on the active
// adapter: the description parsed from its JSON text, served in-process and
// listed whole, held to a minute for 20,000 devices. Fast mode only: at the
// pace of the line the listing takes the chip's line time, some 10 minutes.
// (On a passive adapter every device's search pass waits out the protocol's
// 5 ms reset, 100 s for 20,000; the Search scenarios measure those passes.)
#include <cstdio>
#include <string>

#include "device_images.h"
#include "ravoapi.h"
#include "scenario.h"

namespace ravobench {
namespace {

constexpr int kDevices = 20000;
constexpr double kMostWallMs = 60000;

std::string DescriptionText() {
    trelsim::BusDescription description;
    description.adapter = trelsim::AdapterModel::Active;
    for (int i = 0; i < kDevices; ++i)
        description.devices.push_back({BlankDevice(kRomOnlyFamily, static_cast<uint64_t>(i) + 1), {}});
    return trelsim::FormatBusDescription(description);
}

int32_t CountDevices(VirtualBus &bus) {
    int32_t found = 0;
    for (int32_t r = RavoFirst(bus.session(), bus.state()); r == 1; r = RavoNext(bus.session(), bus.state())) ++found;
    return found;
}

void LoadServeAndList(benchmark::State &state, const Variant &variant) {
    const std::string text = DescriptionText();
    Meter meter("LargeBus/" + std::to_string(kDevices), variant);
    for (auto _ : state) {
        meter.start(trelsim::protocol::Stats{});
        VirtualBus bus(trelsim::ParseBusDescription(text, "the large bus"), variant);
        const int32_t found = bus.ok() ? CountDevices(bus) : -1;
        meter.stop(bus.stats());
        if (found != kDevices) return state.SkipWithError(("found " + std::to_string(found)).c_str());
    }
    const double wallMs = meter.bestWallMs();
    char verdict[96];
    std::snprintf(verdict, sizeof verdict, "loaded and listed in %.1f s (target <%.0f s) %s", wallMs / 1000,
                  kMostWallMs / 1000, wallMs < kMostWallMs ? "met" : "MISSED");
    meter.report(state, verdict);
}

}  // namespace

void RegisterLargeBusScenarios(const RunOptions &options) {
    (void)options;
    const Variant variant{kFastType, 0, false, true};
    const std::string name = "LargeBus/" + std::to_string(kDevices) + "/" + variant.suffix();
    benchmark::RegisterBenchmark(name.c_str(), [variant](benchmark::State &state) { LoadServeAndList(state, variant); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace ravobench
