// What one benchmark iteration cost: the virtual line's statistics, the
// waits the bus protocol itself asks for, and the client's wall and CPU time;
// the targets these are held to, and a summary of all scenarios.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/trelsim_protocol.h"
#include "variant.h"

namespace ravobench {

// The protocol's waits, from its constants: a reset lasts more than 5 ms from
// the moment its 9600-baud character (10 bits, 1.042 ms) went out.
constexpr double kResetMinimumMs = 5.0;
constexpr double kResetCharacterMs = 10 * 1000.0 / 9600;

// The floor behind a converter: the line time, one latency per exchange, and
// what is left of each reset's wait once its echo has waited for the latency.
double FloorMs(double lineMs, double roundTrips, double resets, double latencyMs);

struct Cost {
    double characters = 0;
    double roundTrips = 0;
    double resets = 0;
    double lineMs = 0;   // the line's modelled time: characters, breaks, pulses
    double waitsMs = 0;  // the part of each reset's 5 ms that its character does not fill
    double spinMs = 0;   // the protocol's spins: programming pulses and pull-ups
    double wallMs = 0;
    double cpuMs = 0;

    void add(const Cost &other);
    Cost per(double iterations) const;
    // Wall time beyond the line and the protocol's waits.
    double overheadMs() const { return wallMs - lineMs - waitsMs; }
    double overheadShare() const { return wallMs > 0 ? overheadMs() / wallMs : 0; }
    // CPU beyond the spins the protocol asks for, as a share of the line time.
    double hostCpuMs() const { return cpuMs > spinMs ? cpuMs - spinMs : 0; }
    double cpuShareOfLine() const { return lineMs > 0 ? hostCpuMs() / lineMs : 0; }
    // Wall time as a multiple of what the line and the protocol's waits take.
    double wallOverLine() const { return lineMs + waitsMs > 0 ? wallMs / (lineMs + waitsMs) : 0; }
    double cpuPerResetMs() const { return resets > 0 ? cpuMs / resets : 0; }
};

// Measures one operation: call start() before it and stop() after it, with
// the benchmark's timing paused around everything else.
class Meter {
  public:
    Meter(const std::string &scenario, const Variant &variant) : scenario_(scenario), variant_(variant) {}
    // The operation runs in other processes: the CPU time of this thread
    // says nothing about it, and fast mode gets no host target.
    void measureOtherProcesses() { otherProcesses_ = true; }
    void start(const trelsim::protocol::Stats &before);
    void stop(const trelsim::protocol::Stats &after);
    // Sets the counters and the label (targets next to the numbers) and
    // keeps the result for the summary.
    void report(benchmark::State &state, const std::string &extraVerdict = "");
    // A scenario this driver cannot run at all (the summary says why).
    void reportUnavailable(benchmark::State &state, const std::string &why);
    const Cost &total() const { return total_; }
    // The cost of one iteration so far.
    Cost perIteration() const { return total_.per(static_cast<double>(iterations_)); }
    // The fastest iteration's wall time: what a stall of the shared machine
    // does not stretch.
    double bestWallMs() const { return bestWallMs_; }

  private:
    std::string scenario_;
    Variant variant_;
    bool otherProcesses_ = false;
    trelsim::protocol::Stats before_{};
    double wallStart_ = 0, cpuStart_ = 0;
    Cost total_;
    double bestWallMs_ = 0;
    int64_t iterations_ = 0;
};

// Prints the summary of every scenario that ran (targets and growth slopes)
// and, when `markdownPath` is not empty, writes it as a Markdown table.
void PrintSummary(const std::string &markdownPath);

// Writes every measurement that ran (each scenario's meters by their full
// names, with the counters of Meter::report and the verdicts) as JSON, with
// the time and load average of the end of the run: what bench/compare_runs.py
// reads.
void WriteResults(const std::string &path);

}  // namespace ravobench
