// The bus's check codes and formats as the tests write them out, bit by bit,
// independent of the library's table-driven code.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/bus.h"

namespace nettest {

inline uint8_t Crc8(const std::vector<uint8_t> &bytes) {
    uint8_t crc = 0;
    for (uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ (byte >> bit)) & 1) != 0;
            crc = static_cast<uint8_t>(crc >> 1);
            if (mix) crc ^= 0x8C;
        }
    }
    return crc;
}

inline uint16_t Crc16(const std::vector<uint8_t> &bytes, uint16_t crc = 0) {
    for (uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ (byte >> bit)) & 1) != 0;
            crc = static_cast<uint16_t>(crc >> 1);
            if (mix) crc ^= 0xA001;
        }
    }
    return crc;
}

// A registration number: family, six serial bytes, CRC-8 of the seven.
inline trelsim::Rom MakeRom(uint8_t family, uint64_t serial) {
    std::vector<uint8_t> first{family};
    for (int i = 0; i < 6; ++i) first.push_back(static_cast<uint8_t>(serial >> (8 * i)));
    trelsim::Rom rom{};
    for (int i = 0; i < 7; ++i) rom[i] = first[i];
    rom[7] = Crc8(first);
    return rom;
}

// A packet as stored from byte 0 of its first page: length field (one byte
// below 255, else 0xFF and L - 255), data, inverted CRC-16 seeded with the
// page number, low byte first.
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
    const uint16_t crc = Crc16(packet, static_cast<uint16_t>(page));
    packet.push_back(static_cast<uint8_t>(~crc & 0xFF));
    packet.push_back(static_cast<uint8_t>((~crc >> 8) & 0xFF));
    return packet;
}

inline std::vector<uint8_t> Pattern(int length, uint8_t seed = 0x11) {
    std::vector<uint8_t> data(length);
    for (int i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(seed + 7 * i);
    return data;
}

}  // namespace nettest
