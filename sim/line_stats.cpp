/*
 * Writes the line's counters as text by walking a local table of names and values, whose order is
 * the order of the output.
 */
#include "sim/line_stats.h"

namespace trelsim {

std::string FormatStats(const protocol::Stats &stats) {
    const struct {
        const char *name;
        uint64_t value;
    } fields[] = {
        {"characters", stats.characters}, {"roundTrips", stats.roundTrips},   {"resets", stats.resets},
        {"lineTimeNs", stats.lineTimeNs}, {"breakTimeNs", stats.breakTimeNs}, {"pulseTimeNs", stats.pulseTimeNs},
        {"writes", stats.writes},         {"reads", stats.reads},
    };
    std::string text;
    // A count of 3 resets gives "stat resets 3" and a newline.
    for (const auto &field : fields) text += std::string("stat ") + field.name + " " + std::to_string(field.value) + "\n";
    return text;
}

}  // namespace trelsim
