// Block programming made of single-byte programming, as a programmer
// adapter's driver would do it: the stand-in for RavoProgramBlock that the
// test drivers are given.
#pragma once

#include <cstdint>

#include "ravoapi.h"

namespace testcommon {

// Programs the bytes one by one at consecutive data-memory addresses; the
// count when all took, else the first failure. With failBefore 0 or more it
// answers RAVO_E_CHECK instead of programming byte failBefore.
inline int32_t ProgramBytes(int32_t session, void *state, const uint8_t *bytes, int16_t count, int16_t address,
                            int16_t *bitsPerPass, int failBefore) {
    for (int i = 0; i < count; ++i) {
        if (i == failBefore) return RAVO_E_CHECK;
        const int32_t r =
            RavoProgramByte(session, state, bytes[i], static_cast<int16_t>(address + i), 0, bitsPerPass, 0);
        if (r < 0) return r;
    }
    return count;
}

// The block programming entry of a test driver.
inline int32_t ProgramBlockByBytes(int32_t session, void *state, uint8_t *bytes, int16_t count, int16_t address,
                                   int16_t *bitsPerPass) {
    return ProgramBytes(session, state, bytes, count, address, bitsPerPass, -1);
}

}  // namespace testcommon
