// Registering a scenario on both drivers, in fast mode and with realtime
// echoes behind each latency, and the measuring loop every scenario shares.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "measurement.h"
#include "variant.h"
#include "virtual_bus.h"

namespace ravobench {

struct RunOptions {
    int fastIterations = 20;
    int realtimeIterations = 3;
    // Iterations behind a converter latency, where every exchange waits for it.
    int latencyIterations = 3;
};

// Latencies every scenario runs behind in realtime mode; some also run at 16 ms.
constexpr int kLatenciesMs[] = {0, 1};
constexpr int kSlowConverterMs = 16;

// body(state, variant) runs the scenario; registered for port types 1 and 5
// as "<name>/t<type>/fast" and "<name>/t<type>/<latency>ms/realtime" for
// each of kLatenciesMs and the extra latencies.
using ScenarioBody = std::function<void(benchmark::State &, const Variant &)>;
void RegisterScenario(const std::string &name, const RunOptions &options, ScenarioBody body,
                      const std::vector<int> &extraLatenciesMs = {});
// The same, in realtime behind exactly these latencies (for scenarios whose
// realtime runs on the serial driver take minutes).
void RegisterScenarioBehind(const std::string &name, const RunOptions &options, ScenarioBody body,
                            const std::vector<int> &latenciesMs);
// The same scenario on the active adapter through port type 5 ("t5a"): fast,
// and realtime behind each of kActiveLatenciesMs.
constexpr int kActiveLatenciesMs[] = {0, 1, 16};
void RegisterOnActiveAdapter(const std::string &name, const RunOptions &options, ScenarioBody body);

// The shared loop: prepare() runs untimed before every iteration, then the
// operation is measured; an operation result other than `expected` stops the
// scenario with an error.
template <typename Prepare, typename Operation>
void MeasureLoop(benchmark::State &state, VirtualBus &bus, Meter &meter, Prepare prepare, Operation operation,
                 int32_t expected) {
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        const auto before = bus.stats();
        state.ResumeTiming();
        meter.start(before);
        const int32_t result = operation();
        meter.stop(bus.stats());
        if (result != expected) {
            state.SkipWithError(("operation answered " + std::to_string(result)).c_str());
            return;
        }
    }
}

void RegisterSearchScenarios(const RunOptions &options);
void RegisterFileScenarios(const RunOptions &options);
void RegisterDirectoryScenarios(const RunOptions &options);
void RegisterJobScenarios(const RunOptions &options);
void RegisterEpromScenarios(const RunOptions &options);
void RegisterResetScenarios(const RunOptions &options);
void RegisterToolScenarios(const RunOptions &options);
void RegisterMountScenarios(const RunOptions &options);  // built with the mount
void RegisterGatewayScenarios(const RunOptions &options);  // built with the gateway
void RegisterActiveAdapterScenarios(const RunOptions &options);
void RegisterWatchScenarios(const RunOptions &options);
void RegisterLargeBusScenarios(const RunOptions &options);  // the active adapter, fast mode only

}  // namespace ravobench
