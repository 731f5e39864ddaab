// File and packet contents that differ from byte to byte and from seed to
// seed, so that a byte read from the wrong place shows.
#pragma once

#include <cstdint>
#include <vector>

namespace testcommon {

// Byte i is seed + 7 i (modulo 256).
inline std::vector<uint8_t> Pattern(int length, uint8_t seed = 1) {
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + 7 * i);
    return bytes;
}

}  // namespace testcommon
