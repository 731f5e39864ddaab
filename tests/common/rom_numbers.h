// Registration numbers written out from their format: the family code, six
// serial-number bytes (least significant first) and the CRC-8 of the seven;
// and their text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/bus.h"
#include "tests/common/check_codes.h"

namespace testcommon {

inline trelsim::Rom MakeRom(uint8_t family, uint64_t serial) {
    std::vector<uint8_t> first{family};
    for (int i = 0; i < 6; ++i) first.push_back(static_cast<uint8_t>(serial >> (8 * i)));
    trelsim::Rom rom{};
    for (int i = 0; i < 7; ++i) rom[static_cast<size_t>(i)] = first[static_cast<size_t>(i)];
    rom[7] = Crc8(first);
    return rom;
}

// The number as the tool and the mount print it: 16 upper-case hex digits,
// in bus order.
inline std::string RomText(const trelsim::Rom &rom) {
    std::string text;
    for (uint8_t byte : rom) {
        text += "0123456789ABCDEF"[byte >> 4];
        text += "0123456789ABCDEF"[byte & 15];
    }
    return text;
}

}  // namespace testcommon
