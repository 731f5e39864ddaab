/*
 * Advances a CRC-8 or CRC-16 by one byte, so callers keep the running value and feed each result
 * into the next call.
 */
#include "sim/crc.h"

namespace trelsim {

uint8_t Crc8Step(uint8_t crc, uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C) : static_cast<uint8_t>(crc >> 1);
    return crc;
}

uint16_t Crc16Step(uint16_t crc, uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    return crc;
}

}  // namespace trelsim
