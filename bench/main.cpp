// Bus-time benchmarks of the operations users run. Besides the options of
// Google Benchmark:
//   --ravo_markdown=<file>  also write the summary table there
//   --ravo_iterations=<n>   run every scenario n times (both modes)
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "measurement.h"
#include "scenario.h"

namespace ravobench {

void RegisterScenario(const std::string &name, const RunOptions &options, ScenarioBody body) {
    for (const bool realtime : {false, true}) {
        const std::string full = name + (realtime ? "/realtime" : "/fast");
        benchmark::RegisterBenchmark(full.c_str(), [body, realtime](benchmark::State &state) { body(state, realtime); })
            ->Iterations(realtime ? options.realtimeIterations : options.fastIterations)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace ravobench

int main(int argc, char **argv) {
    std::string markdown;
    ravobench::RunOptions options;
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strncmp(arg, "--ravo_markdown=", 16) == 0) {
            markdown = arg + 16;
        } else if (std::strncmp(arg, "--ravo_iterations=", 18) == 0) {
            options.fastIterations = options.realtimeIterations = std::max(1, std::atoi(arg + 18));
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;

    ravobench::RegisterSearchScenarios(options);
    ravobench::RegisterFileScenarios(options);
    ravobench::RegisterDirectoryScenarios(options);
    ravobench::RegisterJobScenarios(options);
#ifdef RAVO_WITH_MOUNT
    ravobench::RegisterMountScenarios(options);
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ravobench::PrintSummary(markdown);
    return 0;
}
