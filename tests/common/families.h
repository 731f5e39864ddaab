// The family codes of the devices the tests put on their buses, with what
// the family table makes of each: the memory type and the pages, and where
// a formatted structure keeps its page bitmap.
#pragma once

#include <cstdint>

namespace testcommon {

constexpr uint8_t kRomOnly = 0x01;     // the registration number only
constexpr uint8_t kNvram16 = 0x06;     // NVRAM (memory type 1), 16 pages; the bitmap in the root's header
constexpr uint8_t kNvram64 = 0x0A;     // NVRAM, 64 pages; the bitmap in a file
constexpr uint8_t kNvram256 = 0x0C;    // NVRAM, 256 pages; the bitmap in a file
constexpr uint8_t kEpromType2 = 0x09;  // EPROM answering with a CRC-8 (memory type 2), 4 pages
constexpr uint8_t kEprom64 = 0x0B;     // EPROM (memory type 3), 64 pages; the used marks from status page 8
constexpr uint8_t kEpromType4 = 0x12;  // EPROM (memory type 4), 4 pages
constexpr uint8_t kEprom16 = 0x13;     // EPROM (memory type 3), 16 pages
constexpr uint8_t kCounters = 0x1A;    // NVRAM whose 16 pages carry counters (memory type 6)

}  // namespace testcommon
