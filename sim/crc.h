// The two check codes of the bus, as the devices compute them.
#pragma once

#include <cstdint>

namespace trelsim {

// CRC-8, reflected polynomial 0x8C, least significant bit first.
uint8_t Crc8Step(uint8_t crc, uint8_t byte);

// CRC-16, reflected polynomial 0xA001, least significant bit first.
uint16_t Crc16Step(uint16_t crc, uint8_t byte);

}  // namespace trelsim
