// The bus's CRC-8 (table) and CRC-16 (parity method) steps and the port
// record's accumulators.
#include "dispatch/check_codes.h"

#include <array>
#include <cstddef>

#include "dispatch/port_records.h"

namespace ravo {
namespace {

constexpr uint8_t kCrc8Polynomial = 0x8C;  // x^8 + x^5 + x^4 + 1, reflected

// Entry i: the state reached from state i by shifting in eight zero bits.
constexpr std::array<uint8_t, 256> MakeCrc8Table() {
    std::array<uint8_t, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        auto state = static_cast<uint8_t>(i);
        for (int bit = 0; bit < 8; ++bit) {
            const bool dropsOne = (state & 1) != 0;
            state = static_cast<uint8_t>(state >> 1);
            if (dropsOne) state ^= kCrc8Polynomial;
        }
        table[i] = state;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kCrc8Table = MakeCrc8Table();
static_assert(kCrc8Table[1] == 0x5E && kCrc8Table[2] == 0xBC && kCrc8Table[3] == 0xE2);

// 1 when the 4-bit index has an odd number of 1 bits.
constexpr uint16_t kOddParity[16] = {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0};

}  // namespace

uint8_t Crc8Step(uint8_t accumulator, uint8_t byte) { return kCrc8Table[accumulator ^ byte]; }

// Eight bitwise steps of the reflected polynomial 0xA001 at once: the parity of
// the combined byte decides the 0xC001 term, the byte itself the shifted ones.
uint16_t Crc16Step(uint16_t accumulator, uint8_t byte) {
    const unsigned x = (byte ^ accumulator) & 0xFFu;
    unsigned a = accumulator >> 8;
    if (kOddParity[x & 0x0F] != kOddParity[x >> 4]) a ^= 0xC001u;
    a ^= x << 6;
    a ^= x << 7;
    return static_cast<uint16_t>(a & 0xFFFFu);
}

uint8_t AccumulateCrc8(int32_t handle, void *buffer, uint8_t byte) {
    PortRecord *record = FindPortRecord(handle, buffer);
    if (record == nullptr) return 0;
    record->crc8Acc = Crc8Step(record->crc8Acc, byte);
    return record->crc8Acc;
}

uint16_t AccumulateCrc16(int32_t handle, void *buffer, uint8_t byte) {
    PortRecord *record = FindPortRecord(handle, buffer);
    if (record == nullptr) return 0;
    const uint16_t value = Crc16Step(Load16(record->crc16Acc), byte);
    Store16(record->crc16Acc, value);
    return value;
}

}  // namespace ravo
