// RavoCRC: either check code over a caller's block.
#include "dispatch/check_codes.h"
#include "ravoapi.h"

namespace {
constexpr int16_t kKindCrc8 = 0;
constexpr int16_t kKindCrc16 = 1;
}  // namespace

// The CRC-8 kind continues from the low byte of start, so a block split over
// several calls gives the same code as one call over the whole block.
extern "C" int32_t RavoCRC(int16_t count, const uint8_t *buffer, uint16_t start, int16_t kind) {
    const bool known = kind == kKindCrc8 || kind == kKindCrc16;
    if (known && buffer == nullptr && count > 0) return RAVO_E_TRANSFER;
    if (kind == kKindCrc8) {
        auto accumulator = static_cast<uint8_t>(start & 0xFF);
        for (int i = 0; i < count; ++i) accumulator = ravo::Crc8Step(accumulator, buffer[i]);
        return accumulator;
    }
    if (kind == kKindCrc16) {
        uint16_t accumulator = start;
        for (int i = 0; i < count; ++i) accumulator = ravo::Crc16Step(accumulator, buffer[i]);
        return accumulator;
    }
    return RAVO_E_JOB;
}
