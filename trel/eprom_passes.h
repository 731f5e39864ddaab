// How an EPROM byte is programmed in passes, each a few bits under one
// programming pulse: which bits a pass takes, when the bits per pass are
// halved, and how many passes a byte may take. Shared by ravoapi's
// RavoProgramByte and the RavoProgramBlock of the fast serial driver; each
// brings its own pass on the bus.
#pragma once

#include <cstdint>

#include "ravoapi.h"

namespace ravo {

inline bool ValidBitsPerPass(int16_t bits) { return bits == 2 || bits == 4 || bits == 8; }

// Clears in `pending` the bits that this pass programs, at most bitsPerPass
// of them; the count, or -11 when force is 0 and the value needs a 1 where
// the device already holds 0.
inline int32_t ChooseBits(uint8_t value, uint8_t &pending, int16_t bitsPerPass, int16_t force) {
    int chosen = 0;
    for (int j = 0; j < 8 && chosen < bitsPerPass; ++j) {
        const bool valueBit = (value >> j) & 1;
        const bool deviceBit = (pending >> j) & 1;
        if (!valueBit && deviceBit) {
            pending = static_cast<uint8_t>(pending & ~(1u << j));
            ++chosen;
        } else if (force == 0 && valueBit && !deviceBit) {
            return RAVO_E_PROGRAM;
        }
    }
    return chosen;
}

// Programs `value` into a byte believed to read `believed`. pass(b) writes b
// with a programming pulse and answers the byte as it then reads, or a
// negative code. Unless the believed byte was read from the device
// (`believedRead`), a first pass runs even when no bit needs programming, so
// that the device's byte is read back. 1 when done; -11 (see ChooseBits);
// -4 when the bits still do not take after the pass limit; else the pass's
// failure. A pulse that leaves a chosen bit at 1 halves bitsPerPass (not
// below 2), which the caller keeps for later bytes.
template <typename Pass>
int32_t ProgramByPasses(uint8_t value, uint8_t believed, bool believedRead, int16_t &bitsPerPass, int16_t force,
                        Pass pass) {
    int passes = believedRead ? 1 : 0;
    int attempts = 0;
    for (;;) {
        uint8_t pending = believed;
        const int32_t chosen = ChooseBits(value, pending, bitsPerPass, force);
        if (chosen < 0) return chosen;
        if (chosen == 0 && passes > 0) return 1;

        const int32_t readBack = pass(pending);
        if (readBack < 0) return readBack;
        if ((readBack & ~pending & 0xFF) != 0 && bitsPerPass != 2) {
            bitsPerPass = static_cast<int16_t>(bitsPerPass / 2);
            attempts = 0;
        }
        if (attempts > 8 / bitsPerPass + 2) return RAVO_E_TRANSFER;
        ++attempts;
        ++passes;
        believed = static_cast<uint8_t>(readBack);
    }
}

}  // namespace ravo
