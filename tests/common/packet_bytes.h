// A packet as it is stored from byte 0 of its first page: the length field
// (one byte below 255, else 0xFF and L - 255), the data, and the CRC-16 of
// both seeded with the page number, inverted, low byte first.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/common/check_codes.h"

namespace testcommon {

inline std::vector<uint8_t> PacketBytes(int page, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> packet;
    const int length = static_cast<int>(data.size());
    if (length < 255) {
        packet.push_back(static_cast<uint8_t>(length));
    } else {
        packet.push_back(0xFF);
        packet.push_back(static_cast<uint8_t>(length - 255));
    }
    packet.insert(packet.end(), data.begin(), data.end());
    const std::vector<uint8_t> check = StoredCrc16(packet, static_cast<uint16_t>(page));
    packet.insert(packet.end(), check.begin(), check.end());
    return packet;
}

}  // namespace testcommon
