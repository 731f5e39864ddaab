// Bus-time benchmarks of the operations users run. Besides the options of
// Google Benchmark:
//   --ravo_markdown=<file>  also write the summary table there
//   --ravo_results=<file>   write every measurement there as JSON
//   --ravo_iterations=<n>   run every scenario n times (both modes)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "measurement.h"
#include "scenario.h"

namespace ravobench {

namespace {

// Google Benchmark runs the lambda later, from RunSpecifiedBenchmarks in main, so it holds copies
// of body and variant: references to the caller's arguments would be dangling by then. The fixed
// iteration count stops the library from choosing one itself.
void RegisterVariant(const std::string &name, const ScenarioBody &body, const Variant &variant, int iterations) {
    const std::string full = name + "/" + variant.suffix();
    benchmark::RegisterBenchmark(full.c_str(), [body, variant](benchmark::State &state) { body(state, variant); })
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

// Both drivers of one variant run next to each other.
void RegisterScenario(const std::string &name, const RunOptions &options, ScenarioBody body,
                      const std::vector<int> &extraLatenciesMs) {
    // Latency 0 and the extras go through one list. Nothing removes duplicates, so an extra
    // latency must not repeat one of kLatenciesMs, or two benchmarks would get the same name.
    std::vector<int> latencies(std::begin(kLatenciesMs), std::end(kLatenciesMs));
    latencies.insert(latencies.end(), extraLatenciesMs.begin(), extraLatenciesMs.end());
    RegisterScenarioBehind(name, options, std::move(body), latencies);
}

void RegisterScenarioBehind(const std::string &name, const RunOptions &options, ScenarioBody body,
                            const std::vector<int> &latencies) {
    // Fast mode: no latency and realtime off, once per driver.
    for (const int16_t type : {kSerialType, kFastType})
        RegisterVariant(name, body, Variant{type, 0, false}, options.fastIterations);
    for (const int latency : latencies) {
        // The order of the tests matters. Latency 0 takes realtimeIterations, anything from
        // kSlowConverterMs up runs once whatever the options say, and what lies between takes
        // latencyIterations.
        const int iterations = latency == 0                  ? options.realtimeIterations
                               : latency >= kSlowConverterMs ? 1
                                                             : options.latencyIterations;
        for (const int16_t type : {kSerialType, kFastType})
            RegisterVariant(name, body, Variant{type, latency, true}, iterations);
    }
}

// Registers for the fast driver alone, with the variant's active flag set. ActiveComparisonLines
// pairs these rows with the passive ones, so a scenario needs the same name in both registrations
// to be compared.
void RegisterOnActiveAdapter(const std::string &name, const RunOptions &options, ScenarioBody body) {
    RegisterVariant(name, body, Variant{kFastType, 0, false, true}, options.fastIterations);
    for (const int latency : kActiveLatenciesMs) {
        const int iterations = latency == 0                  ? options.realtimeIterations
                               : latency >= kSlowConverterMs ? 1
                                                             : options.latencyIterations;
        RegisterVariant(name, body, Variant{kFastType, latency, true, true}, iterations);
    }
}

}  // namespace ravobench

int main(int argc, char **argv) {
    std::string markdown, results;
    ravobench::RunOptions options;
    std::vector<char *> rest;
    // Starts at 0 so that the program's name stays first in rest, where Initialize expects it.
    for (int i = 0; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strncmp(arg, "--ravo_markdown=", 16) == 0) {
            markdown = arg + 16;
        } else if (std::strncmp(arg, "--ravo_results=", 15) == 0) {
            results = arg + 15;
        } else if (std::strncmp(arg, "--ravo_iterations=", 18) == 0) {
            // atoi gives 0 for text that is no number, which max raises to 1. A scenario may still
            // lower the count when it registers.
            options.fastIterations = options.realtimeIterations = options.latencyIterations =
                std::max(1, std::atoi(arg + 18));
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    // Initialize takes its own options out of rest and lowers restCount. Whatever remains is
    // unknown to both parsers and ends the program before any scenario is registered.
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;

    ravobench::RegisterSearchScenarios(options);
    ravobench::RegisterFileScenarios(options);
    ravobench::RegisterDirectoryScenarios(options);
    ravobench::RegisterJobScenarios(options);
    ravobench::RegisterEpromScenarios(options);
    ravobench::RegisterResetScenarios(options);
    ravobench::RegisterToolScenarios(options);
    ravobench::RegisterWatchScenarios(options);
    ravobench::RegisterActiveAdapterScenarios(options);
    ravobench::RegisterLargeBusScenarios(options);
#ifdef RAVO_WITH_MOUNT
    ravobench::RegisterMountScenarios(options);
#endif
#ifdef RAVO_WITH_GATEWAY
    ravobench::RegisterGatewayScenarios(options);
#endif
    // The bodies run here, and their meters fill the results that PrintSummary and WriteResults
    // read, so both must come afterwards.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ravobench::PrintSummary(markdown);
    if (!results.empty()) ravobench::WriteResults(results);
    return 0;
}
