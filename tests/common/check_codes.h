// The bus's two check codes, computed bit by bit from their rules so that
// tests can write expected device bytes without the library's or the
// virtual bus's own code: CRC-8 with the reflected polynomial 0x8C and
// CRC-16 with the reflected polynomial 0xA001, both taking each byte least
// significant bit first. A device stores or sends a CRC-16 inverted, low
// byte first.
#pragma once

#include <cstdint>
#include <vector>

namespace testcommon {

inline uint8_t Crc8(const std::vector<uint8_t> &bytes, uint8_t crc = 0) {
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

// The two bytes that follow covered for its CRC-16 started at seed.
inline std::vector<uint8_t> StoredCrc16(const std::vector<uint8_t> &covered, uint16_t seed = 0) {
    const uint16_t crc = static_cast<uint16_t>(~Crc16(covered, seed));
    return {static_cast<uint8_t>(crc & 0xFF), static_cast<uint8_t>(crc >> 8)};
}

}  // namespace testcommon
