// Memory types of the family table: how a device's memory is read, written
// and programmed, and the groups of types that the layers tell apart.
#pragma once

#include <cstdint>

namespace ravo {

constexpr uint8_t kNoMemory = 0;          // the number only, or functions without memory
constexpr uint8_t kNvram = 1;             // scratchpad writes, plain memory reads
constexpr uint8_t kEpromCrc8 = 2;         // EPROM with CRC-8; redirection bytes in status page 0
constexpr uint8_t kEpromPagedStatus = 3;  // EPROM with bitmaps and redirection bytes in status pages
constexpr uint8_t kEpromSmall = 4;        // four-page EPROM with CRC-16; status in status page 0
constexpr uint8_t kEepromOnePage = 5;     // one page, addressed by a single byte
constexpr uint8_t kNvramCounters = 6;     // pages read with their 8 counter bytes
constexpr uint8_t kEeprom = 7;            // whole-page copies, confirmed after a strong pull-up
constexpr uint8_t kLoggerMemory = 8;      // whole-page copies; every page 0 to 255 readable
constexpr uint8_t kShortPages = 9;        // 8-byte pages, read only

// EPROM: programmed only, through a program job.
inline bool IsEpromMemory(int type) { return type >= kEpromCrc8 && type <= kEpromSmall; }

// Memory whose pages the packet writer of the network layer writes directly.
inline bool IsWritableMemory(int type) { return type == kNvram || (type >= kEepromOnePage && type <= kLoggerMemory); }

// Writable memory of more than one page: pages of deleted content become free
// again, and the page bitmap is rewritten on the device.
inline bool IsReusableMemory(int type) { return type == kNvram || (type >= kNvramCounters && type <= kLoggerMemory); }

// EPROM that answers its reads with a CRC-8 instead of a CRC-16.
inline bool ChecksWithCrc8(int type) { return type == kEpromCrc8; }

// EPROM whose whole status (protection, used marks, redirections) fits in status page 0.
inline bool HasSmallStatus(int type) { return type == kEpromCrc8 || type == kEpromSmall; }

// EPROM that sends each page's redirection byte in front of the page.
inline bool SendsRedirectionFirst(int type) { return type == kEpromPagedStatus || type == kEpromSmall; }

// Memory whose scratchpad copy always rewrites the whole page.
inline bool RewritesWholePage(int type) { return type == kEeprom || type == kLoggerMemory; }

}  // namespace ravo
