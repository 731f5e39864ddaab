// How a scenario runs: through which driver (port type 1, the serial driver,
// or 5, the fast serial driver) and adapter (the passive one of the scenario,
// or the active adapter), behind how much converter latency, and whether
// echoes come back at once or at the pace of the line.
#pragma once

#include <cstdint>
#include <string>

namespace ravobench {

constexpr int16_t kSerialType = 1;
constexpr int16_t kFastType = 5;

struct Variant {
    int16_t portType = kSerialType;
    int latencyMs = 0;
    bool realtime = false;
    bool active = false;  // the active adapter (port type 5 only) instead of the scenario's passive one

    // "t1/fast", "t5/1ms/realtime", "t5a/0ms/realtime": the part of a
    // scenario's name after its base.
    std::string suffix() const {
        std::string text = "t" + std::to_string(portType) + (active ? "a" : "") + "/";
        if (realtime) text += std::to_string(latencyMs) + "ms/";
        return text + (realtime ? "realtime" : "fast");
    }
    // The same variant on the other driver, with the passive adapter.
    Variant onType(int16_t type) const { return Variant{type, latencyMs, realtime, false}; }
};

}  // namespace ravobench
