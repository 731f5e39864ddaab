// The device families with memory, in code order: the fuzz targets pick
// their device's family from this list with one input byte.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/families.h"

namespace fuzz {

inline const std::vector<uint8_t> &FamiliesWithMemory() {
    static const std::vector<uint8_t> families = [] {
        std::vector<uint8_t> codes;
        for (int code = 0; code < 0x80; ++code)
            if (trelsim::LookupFamily(static_cast<uint8_t>(code)).memoryType != trelsim::MemoryType::None)
                codes.push_back(static_cast<uint8_t>(code));
        return codes;
    }();
    return families;
}

// Memory types 2 to 4: programmed only through a program job.
inline bool IsEpromFamily(uint8_t family) {
    const trelsim::MemoryType type = trelsim::LookupFamily(family).memoryType;
    return type == trelsim::MemoryType::Eprom || type == trelsim::MemoryType::EpromLarge ||
           type == trelsim::MemoryType::EpromSmall;
}

inline uint8_t FamilyPicked(uint8_t choice) {
    const std::vector<uint8_t> &families = FamiliesWithMemory();
    return families[choice % families.size()];
}

}  // namespace fuzz
