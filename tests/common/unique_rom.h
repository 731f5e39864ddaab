// Registration numbers for devices that must not meet an earlier test's
// device of the same number: the library's page cache outlives each test.
#pragma once

#include <cstdint>

#include "sim/bus.h"
#include "tests/common/rom_numbers.h"

namespace testcommon {

// Family, a serial number new with every call in the test program in serial
// bytes 1 and 2, fixed bytes 0x5A and 0x3C after them.
inline trelsim::Rom UniqueRom(uint8_t family) {
    static unsigned serial = 0;
    ++serial;
    return MakeRom(family, 0x3C5A0000ull | (serial & 0xFFFFu));
}

}  // namespace testcommon
