// One character that comes back to the host from the adapter, and where it
// ends on the line, counted from the start of the write that produced it.
#pragma once

#include <cstdint>

namespace trelsim {

struct Echo {
    uint8_t value;
    uint64_t lineOffsetNs;
};

}  // namespace trelsim
