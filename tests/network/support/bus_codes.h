// The bus's check codes and formats as the network tests use them: the
// shared ones written out from their rules, registration numbers, patterns.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/bus.h"
#include "tests/common/check_codes.h"
#include "tests/common/packet_bytes.h"

namespace nettest {

using testcommon::PacketBytes;

// A registration number: family, six serial bytes, CRC-8 of the seven.
inline trelsim::Rom MakeRom(uint8_t family, uint64_t serial) {
    std::vector<uint8_t> first{family};
    for (int i = 0; i < 6; ++i) first.push_back(static_cast<uint8_t>(serial >> (8 * i)));
    trelsim::Rom rom{};
    for (int i = 0; i < 7; ++i) rom[i] = first[i];
    rom[7] = testcommon::Crc8(first);
    return rom;
}

inline std::vector<uint8_t> Pattern(int length, uint8_t seed = 0x11) {
    std::vector<uint8_t> data(length);
    for (int i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(seed + 7 * i);
    return data;
}

}  // namespace nettest
