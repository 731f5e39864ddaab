// How long the memory functions of the modelled devices take, and what a
// device powered from the bus line alone needs while they run.
#pragma once

#include <cstdint>

#include "sim/families.h"

namespace trelsim {

struct CopyTiming {
    uint64_t ns;         // from the end of the copy command until the page holds the data
    bool needsPullup;    // a device powered from the bus line alone loses the copy without the strong pull-up
};

// NVRAM copies in microseconds and draws little; EEPROM pages take
// milliseconds and the current of the strong pull-up.
constexpr CopyTiming CopyTimingOf(MemoryType type) {
    switch (type) {
        case MemoryType::SinglePage: return {10000000, true};
        case MemoryType::Eeprom:
        case MemoryType::EepromPaged: return {5000000, true};
        default: return {20000, false};
    }
}

// The programming voltage must last this long for an EPROM pulse to program.
constexpr uint64_t kEpromProgrammingNs = 480000;

}  // namespace trelsim
