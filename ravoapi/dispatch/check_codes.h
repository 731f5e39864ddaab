// The bus's two check codes, as single-byte steps, and the port record's
// running accumulators.
#pragma once

#include <cstdint>

namespace ravo {

// CRC-8, reflected polynomial 0x8C, by table lookup.
uint8_t Crc8Step(uint8_t accumulator, uint8_t byte);

// CRC-16, reflected polynomial 0xA001, by the parity method.
uint16_t Crc16Step(uint16_t accumulator, uint8_t byte);

constexpr int kCrc8Bytes = 1;
constexpr int kCrc16Bytes = 2;  // sent inverted, low byte first

// What a receiver's CRC-16 reads after the data and its stored (inverted) code.
constexpr uint16_t kCrc16Residue = 0xB001;

// Advance the port record's crc8Acc / crc16Acc; 0 when the buffer has no
// record for the handle.
uint8_t AccumulateCrc8(int32_t handle, void *buffer, uint8_t byte);
uint16_t AccumulateCrc16(int32_t handle, void *buffer, uint8_t byte);

}  // namespace ravo
