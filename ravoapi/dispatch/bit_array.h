// Bit n of an array of bytes: bit n mod 8 of byte n div 8. Page bitmaps, the
// program job's change masks and the run's protection bitmaps lay their bits
// out so, and so do registration numbers on the bus (least significant bit of
// byte 0 first).
#pragma once

#include <cstdint>

namespace ravo {

inline bool TestBit(const uint8_t *bits, int n) { return ((bits[n >> 3] >> (n & 7)) & 1) != 0; }

inline void SetBit(uint8_t *bits, int n) { bits[n >> 3] = static_cast<uint8_t>(bits[n >> 3] | (1u << (n & 7))); }

inline void ClearBit(uint8_t *bits, int n) { bits[n >> 3] = static_cast<uint8_t>(bits[n >> 3] & ~(1u << (n & 7))); }

inline void PutBit(uint8_t *bits, int n, bool value) {
    if (value) SetBit(bits, n);
    else ClearBit(bits, n);
}

}  // namespace ravo
