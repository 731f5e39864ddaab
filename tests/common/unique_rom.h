// Registration numbers for devices that must not meet an earlier test's
// device of the same number: the library's page cache outlives each test.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/bus.h"
#include "tests/common/check_codes.h"

namespace testcommon {

// Family, a serial number new with every call in the test program, fixed
// bytes, and the CRC-8 of the seven.
inline trelsim::Rom UniqueRom(uint8_t family) {
    static unsigned serial = 0;
    ++serial;
    trelsim::Rom rom{family, static_cast<uint8_t>(serial), static_cast<uint8_t>(serial >> 8), 0x5A, 0x3C, 0x00, 0x00, 0};
    rom[7] = Crc8(std::vector<uint8_t>(rom.begin(), rom.begin() + 7));
    return rom;
}

}  // namespace testcommon
