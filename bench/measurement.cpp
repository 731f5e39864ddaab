/*
 * Turns the line statistics and clock readings around each operation into costs, and the costs
 * into tables and JSON. A Meter adds up the differences between start() and stop(), and report()
 * divides them by the iterations, judges them against the targets and stores a Result in the map
 * behind Results(). The map is shared by all scenarios and keyed by scenario and variant suffix,
 * which is how the comparison tables find the matching row of another driver. PrintSummary and
 * WriteResults only read it, so they belong after the last benchmark.
 */
#include "measurement.h"

#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace ravobench {
namespace {

// Share of the wall time that may go beyond line and waits; it applies to realtime runs. The CPU
// share below applies to fast mode.
constexpr double kMaxOverheadShare = 0.10;
constexpr double kMaxCpuShareOfLine = 0.05;
// "No slower": type 5's wall time within 5% (and half a millisecond) of type 1's.
constexpr double kSameSpeedShare = 1.05;
// The fixed allowance keeps very short runs from missing the target over timer noise: against 2 ms
// the limit is 2.6 ms, against 100 ms it is 105.5 ms.
constexpr double kSameSpeedMs = 0.5;

// The monotonic clock's zero point is arbitrary, so only differences between two readings mean
// anything. The thread CPU clock counts the calling thread alone, so a pair of readings must come
// from the same thread.
double ClockMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One row of the summary. A non-empty unavailable means that cost, bestWallMs and iterations are
// zero placeholders, so readers check it before using the numbers.
struct Result {
    std::string scenario;
    Variant variant;
    Cost cost;  // per iteration
    double bestWallMs;
    int64_t iterations;
    std::string verdict;
    std::string unavailable;  // why the driver could not run it; empty when it ran
};

// Full name -> result, in name order; the summary reads it at the end.
std::map<std::string, Result> &Results() {
    // The keys sort as text, not by size: a scenario ending in /100 comes before the one ending in
    // /20.
    static std::map<std::string, Result> results;
    return results;
}

std::string Percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", share * 100);
    return text;
}

// In realtime the wall time is judged: 110 ms of wall over 90 ms of line and 10 ms of waits leaves
// 10 / 110, 9.1%, which is met. In fast mode the line time is only modelled, so CPU time is set
// against it instead: 6 ms of CPU less 2 ms of spins over a 100 ms line is 4%, met. Without line
// time neither share has a meaning.
std::string Verdict(const Cost &cost, bool realtime) {
    if (cost.lineMs <= 0) return "no line time";
    if (realtime) {
        const bool met = cost.overheadShare() <= kMaxOverheadShare;
        return "host " + Percent(cost.overheadShare()) + (met ? " <=10% met" : " >10% MISSED");
    }
    const bool met = cost.cpuShareOfLine() <= kMaxCpuShareOfLine;
    return "host cpu " + Percent(cost.cpuShareOfLine()) + " of line" + (met ? " <=5% met" : " >5% MISSED");
}

}  // namespace

// With no latency each reset still has 5 - 1.042 = 3.958 ms to wait. For a 100 ms line, 10 round
// trips and 2 resets, a latency of 1 ms gives 100 + 10 + 2 x 2.958 = 115.9 ms. From 4 ms of
// latency up the wait is used up, and the clamp keeps it from being subtracted from the floor.
double FloorMs(double lineMs, double roundTrips, double resets, double latencyMs) {
    const double resetLeft = kResetMinimumMs - kResetCharacterMs - latencyMs;
    return lineMs + roundTrips * latencyMs + resets * (resetLeft > 0 ? resetLeft : 0);
}

void Cost::add(const Cost &o) {
    characters += o.characters;
    roundTrips += o.roundTrips;
    resets += o.resets;
    lineMs += o.lineMs;
    waitsMs += o.waitsMs;
    spinMs += o.spinMs;
    wallMs += o.wallMs;
    cpuMs += o.cpuMs;
}

// A meter that never completed an iteration has n = 0 and gets its zero totals back instead of a
// division by zero.
Cost Cost::per(double n) const {
    if (n <= 0) return *this;
    // The initialisers follow the declaration order of Cost's fields. A new field has to be added
    // here in its place, and in add() too.
    return Cost{characters / n, roundTrips / n, resets / n, lineMs / n, waitsMs / n, spinMs / n, wallMs / n, cpuMs / n};
}

// The clocks are read last here and first in stop(), so that copying statistics and doing sums
// stays outside the measured span. The CPU reading lies inside the wall reading at both ends.
void Meter::start(const trelsim::protocol::Stats &before) {
    before_ = before;
    wallStart_ = ClockMs(CLOCK_MONOTONIC);
    cpuStart_ = ClockMs(CLOCK_THREAD_CPUTIME_ID);
}

// Needs a start() before it, with statistics from the same bus: the counters are running totals,
// and only their difference belongs to this operation.
void Meter::stop(const trelsim::protocol::Stats &after) {
    Cost cost;
    cost.cpuMs = ClockMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart_;
    cost.wallMs = ClockMs(CLOCK_MONOTONIC) - wallStart_;
    cost.characters = static_cast<double>(after.characters - before_.characters);
    cost.roundTrips = static_cast<double>(after.roundTrips - before_.roundTrips);
    cost.resets = static_cast<double>(after.resets - before_.resets);
    cost.lineMs = static_cast<double>(after.lineTimeNs - before_.lineTimeNs) / 1e6;
    // The active adapter's resets are part of its line time; the serial
    // drivers sleep through theirs, so only programming pulses spin.
    const double resetWaits = variant_.active ? 0 : cost.resets;
    // Two resets on a serial driver count 2 x 3.958 = 7.92 ms; the character that starts each
    // reset is already in the line time.
    cost.waitsMs = resetWaits * (kResetMinimumMs - kResetCharacterMs);
    cost.spinMs = static_cast<double>(after.pulseTimeNs - before_.pulseTimeNs) / 1e6;
    total_.add(cost);
    // bestWallMs_ starts at 0, which no measured time would beat, so the first iteration is taken
    // unconditionally.
    if (iterations_ == 0 || cost.wallMs < bestWallMs_) bestWallMs_ = cost.wallMs;
    ++iterations_;
}

// Call it once the loop is done. The counters are averages per iteration, except for the best wall
// time. A later report under the same scenario and variant replaces the stored result.
void Meter::report(benchmark::State &state, const std::string &extraVerdict) {
    const Cost cost = perIteration();
    state.counters["chars"] = cost.characters;
    state.counters["trips"] = cost.roundTrips;
    state.counters["resets"] = cost.resets;
    state.counters["line_ms"] = cost.lineMs;
    state.counters["waits_ms"] = cost.waitsMs;
    state.counters["wall_ms"] = cost.wallMs;
    state.counters["cpu_ms"] = cost.cpuMs;
    state.counters["cpu_host_ms"] = cost.hostCpuMs();
    state.counters["host_pct"] = cost.overheadShare() * 100;
    state.counters["wall_over_line"] = cost.wallOverLine();
    state.counters["best_wall_ms"] = bestWallMs_;
    state.counters["cpu_per_reset_ms"] = cost.cpuPerResetMs();
    const double floorMs = FloorMs(cost.lineMs, cost.roundTrips, cost.resets, variant_.latencyMs);
    state.counters["floor_ms"] = floorMs;
    state.counters["best_wall_over_floor"] = floorMs > 0 ? bestWallMs_ / floorMs : 0;
    // Behind a converter the host's share is the converter's; only the
    // latency-free runs are held to the host targets.
    std::string verdict;
    // With a latency above 0 the verdict stays empty unless the caller passes one. Work in other
    // processes still gets the wall time target in realtime at latency 0, since that does not
    // depend on this thread's CPU time.
    if (otherProcesses_ && !variant_.realtime) verdict = "run in other processes";
    else if (variant_.latencyMs == 0) verdict = Verdict(cost, variant_.realtime);
    if (!extraVerdict.empty()) verdict += (verdict.empty() ? "" : "; ") + extraVerdict;
    state.SetLabel(verdict);
    Results()[scenario_ + "/" + variant_.suffix()] =
        Result{scenario_, variant_, cost, bestWallMs_, iterations_, verdict, ""};
}

// The reason is stored twice: as the verdict, which becomes the JSON label, and as unavailable,
// which the tables test.
void Meter::reportUnavailable(benchmark::State &state, const std::string &why) {
    state.SetLabel(why);
    Results()[scenario_ + "/" + variant_.suffix()] = Result{scenario_, variant_, Cost{}, 0, 0, why, why};
}

namespace {

// Least-squares slope of y over x.
double Slope(const std::vector<std::pair<double, double>> &points) {
    // For (1, 10), (2, 20), (3, 30) the sums are 6, 60, 14 and 140, so d = 3 x 14 - 36 = 6 and the
    // slope is (420 - 360) / 6 = 10. When all x are equal, or there is just one point, d is 0 and
    // so is the answer.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto &[x, y] : points) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = static_cast<double>(points.size());
    const double d = n * sxx - sx * sx;
    return d != 0 ? (n * sxy - sx * sy) / d : 0;
}

// Scenario families whose names end in "/<size>": the size is the number of
// devices, pages or entries; one line per family and driver, fast mode.
std::string GrowthLines() {
    std::map<std::string, std::vector<std::pair<double, Cost>>> families;
    for (const auto &[name, result] : Results()) {
        if (result.variant.realtime || !result.unavailable.empty()) continue;
        const auto slash = result.scenario.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string size = result.scenario.substr(slash + 1);
        // Only digits may follow the last slash, which also makes the stod below certain to find a
        // number. Names with any other ending are no family.
        if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string family = result.scenario.substr(0, slash) + " t" + std::to_string(result.variant.portType) +
                                   (result.variant.active ? "a" : "");
        families[family].push_back({std::stod(size), result.cost});
    }
    std::ostringstream out;
    for (const auto &[family, points] : families) {
        // One size alone has no slope, so such a family gets no row.
        if (points.size() < 2) continue;
        std::vector<std::pair<double, double>> chars, trips;
        for (const auto &[x, cost] : points) {
            chars.push_back({x, cost.characters});
            trips.push_back({x, cost.roundTrips});
        }
        const double charSlope = Slope(chars), tripSlope = Slope(trips);
        // Linear: every point within 2% (or one unit) of the fitted line.
        bool linear = true;
        // The line takes the least-squares slope but runs through the first point in name order,
        // so that point fits by construction and the others are tested against it.
        const double charBase = chars.front().second - charSlope * chars.front().first;
        const double tripBase = trips.front().second - tripSlope * trips.front().first;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            const double c = charBase + charSlope * chars[i].first, t = tripBase + tripSlope * trips[i].first;
            // At a predicted 1010 characters the tolerance is 20.2; below 50 the one unit takes
            // over, so that small counts are not failed for a rounding difference.
            if (std::fabs(c - chars[i].second) > std::max(1.0, 0.02 * c)) linear = false;
            if (std::fabs(t - trips[i].second) > std::max(1.0, 0.02 * t)) linear = false;
        }
        char line[256];
        std::snprintf(line, sizeof line, "| %s | %.1f | %.2f | %s |\n", family.c_str(), charSlope, tripSlope,
                      linear ? "linear: met" : "NOT linear");
        out << line;
    }
    return out.str();
}

std::string Table() {
    std::ostringstream out;
    out << "| Scenario | Iter | Chars | Round trips | Resets | Line ms | Waits ms | Wall ms | CPU ms "
           "| Host CPU ms | Host % | Wall/(line+waits) | Targets |\n";
    out << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n";
    for (const auto &[name, r] : Results()) {
        char line[640];
        const Cost &c = r.cost;
        // Both row formats must keep the 13 columns of the header.
        if (!r.unavailable.empty()) {
            std::snprintf(line, sizeof line, "| %s | 0 | - | - | - | - | - | - | - | - | - | - | %s |\n", name.c_str(),
                          r.unavailable.c_str());
        } else {
            // The host share is printed for realtime rows only, because fast mode does not wait
            // for the line and its wall time says nothing about overhead.
            std::snprintf(line, sizeof line,
                          "| %s | %lld | %.0f | %.0f | %.1f | %.2f | %.2f | %.2f | %.2f | %.2f | %s | %.2f | %s |\n",
                          name.c_str(), static_cast<long long>(r.iterations), c.characters, c.roundTrips, c.resets,
                          c.lineMs, c.waitsMs, c.wallMs, c.cpuMs, c.hostCpuMs(),
                          r.variant.realtime && c.lineMs > 0 ? Percent(c.overheadShare()).c_str() : "-",
                          c.wallOverLine(), r.verdict.c_str());
        }
        out << line;
    }
    return out.str();
}

// Used as a divisor: with neither line time nor waits it gives 1, and the quotient is then the
// plain wall time.
double LineAndWaits(const Cost &cost) { return cost.lineMs + cost.waitsMs > 0 ? cost.lineMs + cost.waitsMs : 1; }

// The key must be built just as Meter::report builds it. The pointer leads into the map, whose
// entries stay in place when others are added; null means that this variant left no result.
const Result *Find(const std::string &scenario, const Variant &variant) {
    const auto found = Results().find(scenario + "/" + variant.suffix());
    return found != Results().end() ? &found->second : nullptr;
}

// Type 5 next to type 1 for every variant both ran, by their fastest
// iterations; realtime rows are held to "no slower" (fast-mode wall time is
// the host's alone).
std::string ComparisonLines() {
    std::ostringstream out;
    for (const auto &[name, fast] : Results()) {
        // Type 5 rows lead the loop, so a type 1 row without a partner does not appear. Active
        // rows have a table of their own.
        if (fast.variant.portType != kFastType || fast.variant.active) continue;
        const Result *serial = Find(fast.scenario, fast.variant.onType(kSerialType));
        if (serial == nullptr) continue;
        const std::string mode = fast.variant.realtime ? std::to_string(fast.variant.latencyMs) + " ms" : "fast";
        char line[512];
        // If either side could not run there is nothing to divide. The target then depends on type
        // 5 alone: it is missed whenever type 5 could not run, even if type 1 could not either.
        if (!serial->unavailable.empty() || !fast.unavailable.empty()) {
            std::snprintf(line, sizeof line, "| %s | %s | %s | %s | - | - | %s |\n", fast.scenario.c_str(), mode.c_str(),
                          serial->unavailable.empty() ? "ran" : serial->unavailable.c_str(),
                          fast.unavailable.empty() ? "ran" : fast.unavailable.c_str(),
                          fast.unavailable.empty() ? "type 5 only: met" : "type 5 cannot: MISSED");
            out << line;
            continue;
        }
        const Cost &a = serial->cost, &b = fast.cost;
        const double wallA = serial->bestWallMs, wallB = fast.bestWallMs;
        // Below 1 means type 5 was faster. The verdict does not use this ratio: 2.5 ms against 2
        // ms shows 1.25 and is still met, as the limit is 2 x 1.05 + 0.5 = 2.6 ms.
        const double ratio = wallA > 0 ? wallB / wallA : 0;
        std::string verdict = "-";
        if (fast.variant.realtime)
            verdict = wallB <= wallA * kSameSpeedShare + kSameSpeedMs ? "no slower: met" : "slower: MISSED";
        std::snprintf(line, sizeof line,
                      "| %s | %s | %.0f / %.0f | %.2f / %.2f ms | %.2f | %.2f / %.2f | %s |\n", fast.scenario.c_str(),
                      mode.c_str(), a.roundTrips, b.roundTrips, wallA, wallB, ratio, wallA / LineAndWaits(a),
                      wallB / LineAndWaits(b), verdict.c_str());
        out << line;
    }
    return out.str();
}

// The active adapter (t5a) next to the passive one on the same driver (t5):
// realtime rows held to "no slower", the overdrive rows to 6 x less line time.
constexpr double kOverdriveLineShare = 6.0;

std::string ActiveComparisonLines() {
    std::ostringstream out;
    for (const auto &[name, active] : Results()) {
        if (!active.variant.active || !active.unavailable.empty()) continue;
        // The lookup depends on onType giving the passive variant; with the active flag kept it
        // would find the active row itself.
        const Result *passive = Find(active.scenario, active.variant.onType(kFastType));
        const std::string mode = active.variant.realtime ? std::to_string(active.variant.latencyMs) + " ms" : "fast";
        char line[512];
        if (passive == nullptr || !passive->unavailable.empty()) {
            std::snprintf(line, sizeof line, "| %s | %s | - / %.0f | - / %.2f ms | - / %.2f | - | %s |\n",
                          active.scenario.c_str(), mode.c_str(), active.cost.roundTrips, active.bestWallMs,
                          active.cost.lineMs, passive == nullptr ? "no passive row" : "passive cannot");
            out << line;
            continue;
        }
        const Cost &a = passive->cost, &b = active.cost;
        // Passive over active, so higher is better: 60 ms against 10 ms gives 6.0 and just meets
        // the overdrive target. An active row without line time counts as 0.
        const double lineShare = b.lineMs > 0 ? a.lineMs / b.lineMs : 0;
        std::string verdict;
        // The scenario's name selects this target, so renaming an Overdrive scenario drops it. In
        // realtime both targets can apply and are joined in one cell.
        if (active.scenario.find("Overdrive") != std::string::npos)
            verdict = lineShare >= kOverdriveLineShare ? "6x on the line: met" : "6x on the line: MISSED";
        if (active.variant.realtime) {
            const bool noSlower = active.bestWallMs <= passive->bestWallMs * kSameSpeedShare + kSameSpeedMs;
            verdict += std::string(verdict.empty() ? "" : "; ") + (noSlower ? "no slower: met" : "slower: MISSED");
        }
        std::snprintf(line, sizeof line, "| %s | %s | %.0f / %.0f | %.2f / %.2f ms | %.2f / %.2f | %.2f | %s |\n",
                      active.scenario.c_str(), mode.c_str(), a.roundTrips, b.roundTrips, passive->bestWallMs,
                      active.bestWallMs, a.lineMs, b.lineMs, lineShare, verdict.empty() ? "-" : verdict.c_str());
        out << line;
    }
    return out.str();
}

}  // namespace

void PrintSummary(const std::string &markdownPath) {
    // When no scenario reported, for instance because a filter matched none, neither the console
    // nor the Markdown file gets anything.
    if (Results().empty()) return;
    std::ostringstream text;
    text << "\n" << Table() << "\nType 5 next to type 1 (round trips; the fastest iteration's wall time, "
         "type 5 / type 1 and as a multiple of line + waits):\n\n";
    text << "| Scenario | Mode | Round trips t1 / t5 | Best wall t1 / t5 | t5/t1 | Wall/(line+waits) t1 / t5 | Target |\n"
            "|---|---|---:|---:|---:|---:|---|\n";
    text << ComparisonLines();
    const std::string active = ActiveComparisonLines();
    if (!active.empty()) {
        text << "\nThe active adapter (t5a) next to the passive one (t5), both through the fast serial driver "
                "(round trips; the fastest iteration's wall time; line ms; passive line / active line):\n\n";
        text << "| Scenario | Mode | Round trips t5 / t5a | Best wall t5 / t5a | Line ms t5 / t5a | Line t5/t5a | Target |\n"
                "|---|---|---:|---:|---:|---:|---|\n";
        text << active;
    }
    text << "\nGrowth per device, page or entry (fast mode):\n\n";
    text << "| Scenario | Chars per unit | Round trips per unit | Growth |\n|---|---:|---:|---|\n";
    text << GrowthLines();
    std::fputs(text.str().c_str(), stdout);
    if (!markdownPath.empty()) {
        // Opening the stream replaces an existing file; it receives the same text as the console.
        std::ofstream file(markdownPath);
        file << text.str();
    }
}

}  // namespace ravobench

namespace ravobench {
namespace {

std::string JsonText(const std::string &text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        // Control characters are dropped, not escaped. The cast matters where char is signed:
        // bytes from 0x80 up, as in UTF-8 text, would otherwise be negative and vanish too.
        if (static_cast<unsigned char>(c) >= 0x20) quoted += c;
    }
    return quoted + "\"";
}

// JSON has no notation for infinity or NaN, so these become 0. Six significant digits are kept:
// 1234567 is written as 1.23457e+06.
std::string JsonNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", std::isfinite(value) ? value : 0.0);
    return text;
}

}  // namespace

void WriteResults(const std::string &path) {
    std::ofstream file(path);
    char date[32];
    const time_t now = time(nullptr);
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", gmtime(&now));
    double load[3] = {0, 0, 0};
    // getloadavg may deliver fewer than three samples or fail, and then all three are written as 0
    // so that no partial set is mistaken for a reading.
    if (getloadavg(load, 3) != 3) load[0] = load[1] = load[2] = 0;
    file << "{\"date\": " << JsonText(date) << ", \"load_avg\": [" << JsonNumber(load[0]) << ", "
         << JsonNumber(load[1]) << ", " << JsonNumber(load[2]) << "], \"results\": [\n";
    bool first = true;
    for (const auto &[name, r] : Results()) {
        const Cost &c = r.cost;
        // The comma goes before each entry but the first, because JSON allows none after the last.
        file << (first ? "" : ",\n") << "{\"name\": " << JsonText(name) << ", \"label\": " << JsonText(r.verdict);
        first = false;
        // An entry that could not run ends here without counters, so a reader has to look for this
        // key before expecting numbers.
        if (!r.unavailable.empty()) {
            file << ", \"unavailable\": true}";
            continue;
        }
        const double floorMs = FloorMs(c.lineMs, c.roundTrips, c.resets, r.variant.latencyMs);
        // The keys are what readers of the file look up, so renaming one breaks them. Those that
        // Meter::report also sets carry the same names and values there.
        const std::pair<const char *, double> counters[] = {
            {"iterations", static_cast<double>(r.iterations)},
            {"chars", c.characters},
            {"trips", c.roundTrips},
            {"resets", c.resets},
            {"line_ms", c.lineMs},
            {"waits_ms", c.waitsMs},
            {"wall_ms", c.wallMs},
            {"best_wall_ms", r.bestWallMs},
            {"cpu_ms", c.cpuMs},
            {"cpu_per_reset_ms", c.cpuPerResetMs()},
            {"floor_ms", floorMs},
            {"best_wall_over_floor", floorMs > 0 ? r.bestWallMs / floorMs : 0},
        };
        for (const auto &[key, value] : counters) file << ", \"" << key << "\": " << JsonNumber(value);
        file << "}";
    }
    file << "\n]}\n";
}

}  // namespace ravobench
