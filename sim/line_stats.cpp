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

std::string FormatChipStats(const ChipStats &stats) {
    const std::pair<const char *, uint64_t> lines[] = {
        {"chipCommands", stats.commands},
        {"chipDataBytes", stats.dataBytes},
        {"chipAnswers", stats.answers},
        {"chipBusStandardNs", stats.busNs[0]},
        {"chipBusFlexibleNs", stats.busNs[1]},
        {"chipBusOverdriveNs", stats.busNs[2]},
        {"chipMasterResets", stats.masterResets},
        {"chipGarbled", stats.garbled},
        {"chipOverruns", stats.overruns},
    };
    std::string text;
    for (const auto &[name, value] : lines) text += std::string("stat ") + name + " " + std::to_string(value) + "\n";
    return text;
}

}  // namespace trelsim
