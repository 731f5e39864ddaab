// Registering a scenario in fast mode and with realtime echoes, and the
// measuring loop every scenario shares.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>

#include "measurement.h"
#include "virtual_bus.h"

namespace ravobench {

struct RunOptions {
    int fastIterations = 20;
    int realtimeIterations = 3;
};

// body(state, realtime) runs the scenario; registered as "<name>/fast" and
// "<name>/realtime".
using ScenarioBody = std::function<void(benchmark::State &, bool realtime)>;
void RegisterScenario(const std::string &name, const RunOptions &options, ScenarioBody body);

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
void RegisterMountScenarios(const RunOptions &options);  // built with the mount

}  // namespace ravobench
