// Status memory of the EPROM memory types, where a programmed bit reads 0.
// Small status (types 2 and 4), all in status page 0: bits 0-3 of byte 0 the
// write protection of pages 0 to 3, bits 4-7 their used marks, bytes 1 to 4
// their redirection bytes. Paged status (type 3): one bit per page in status
// pages 0 on (write protection), 4 on (redirection protection) and 8 on (used
// marks), and the redirection byte of page p at status address 256 + p. The
// used marks, which the structure check reads too, are the on-device
// format's (trel/file_format.h, through page_format.h).
#pragma once

#include <cstdint>

#include "dispatch/page_format.h"

namespace ravo {

constexpr int kSmallStatusPages = 4;
constexpr int kSmallStatusRedirectionAddress = 1;  // + p

inline uint8_t SmallStatusWriteProtection(uint8_t byte0) { return static_cast<uint8_t>(~byte0 & 0x0F); }

constexpr uint8_t kWriteProtectStatusPage = 0;
constexpr uint8_t kRedirectProtectStatusPage = 4;
constexpr int kUsedMarkStatusAddress = 64;      // + p / 8, bit p mod 8
constexpr uint8_t kUsedMarkStatusPage = kUsedMarkStatusAddress / kStatusPageBytes;
constexpr int kRedirectionStatusAddress = 256;  // + p
constexpr uint8_t kRedirectionStatusPage = kRedirectionStatusAddress / kStatusPageBytes;

}  // namespace ravo
