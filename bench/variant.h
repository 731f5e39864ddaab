// How a scenario runs: through which driver (port type 1, the serial driver,
// or 5, the fast serial driver), behind how much converter latency, and
// whether echoes come back at once or at the pace of the line.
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

    // "t1/fast", "t5/1ms/realtime": the part of a scenario's name after its base.
    std::string suffix() const {
        std::string text = "t" + std::to_string(portType) + "/";
        if (realtime) text += std::to_string(latencyMs) + "ms/";
        return text + (realtime ? "realtime" : "fast");
    }
    // The same variant on the other driver.
    Variant onType(int16_t type) const { return Variant{type, latencyMs, realtime}; }
};

}  // namespace ravobench
