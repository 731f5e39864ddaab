// Pages and packets of device memory: their sizes (those of the on-device
// format in trel/file_format.h), the address bytes of a page, the packet's
// length field and the redirection byte.
#pragma once

#include <cstdint>

#include "dispatch/check_codes.h"
#include "trel/file_format.h"

namespace ravo {

constexpr int kCounterBytes = 8;  // memory type 6 reads them after the page
constexpr int kCounterPageBytes = kPageBytes + kCounterBytes;
constexpr int kShortPageBytes = 8;  // memory type 9
// RavoExtendedReadPage stores the page's bytes and one byte more.
static_assert(kPageReadBufferBytes == kCounterPageBytes + 1, "a page read takes the counters and one byte more");
static_assert(kPacketCheckBytes == kCrc16Bytes, "a packet ends in its CRC-16");

// A packet: a length field, the data, and the inverted CRC-16 (seeded with
// the page number), from byte 0 of a page on.
constexpr int kMaxPacketLength = 508;
constexpr int kLongLengthBase = 255;  // from here on the length field is 0xFF, then length - 255
constexpr uint8_t kLongLengthMark = 0xFF;
// Redirection byte of an EPROM page: this value, or the complement of the
// page that replaces it. Memory types 3 and 4 send it, with its CRC-16, in
// front of every page they read.
constexpr uint8_t kNotRedirected = 0xFF;
constexpr int kRedirectionFrameBytes = 1 + kCrc16Bytes;

// A memory command and its two address bytes.
constexpr int kCommandBytes = 3;

// Address bytes: data page p starts at 32p, status page s at 8s.
inline uint8_t PageTa1(int page) { return static_cast<uint8_t>((page % 8) * kPageBytes); }
inline uint8_t PageTa2(int page) { return static_cast<uint8_t>(page / 8); }
inline uint8_t StatusA1(int page) { return static_cast<uint8_t>((kStatusPageBytes * page) & 0xFF); }
inline uint8_t StatusA2(int page) { return static_cast<uint8_t>(page / 32); }

}  // namespace ravo
