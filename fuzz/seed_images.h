// Device images for the device-memory seeds, written out from the format
// rules rather than by the library: packets (length, data, inverted CRC-16
// seeded with the page number, low byte first), directories (a 7-byte header
// 0xAA 0x00 ..., 7-byte entries of name, extension, start page and page
// count, the continuation byte last), files as chains of packets whose last
// byte names the next page, counter files in the top quarter of a memory
// type 6 device, add-files on EPROM types (raw pages while open: byte 0 and
// the check bytes erased, content in bytes 1 to 28, the link in byte 29,
// erased on the last page; 29-byte packets once terminated), and the page
// bitmap where the family keeps it (the root's header up to 32 pages, else
// the bitmap file in page 1 and, for 256 pages, page 2; on EPROM the used
// marks of status memory, a programmed bit reading 0).
#pragma once

#include <cstdint>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// The seed of the device-memory target for a family with memory:
// [choice][data memory][status memory], erased bytes at the end left out.
Bytes StructureSeed(uint8_t choice, uint8_t family);

// The same for entries whose names the library refuses, as another writer
// or damage leaves them: a file named by four spaces, a file and a
// subdirectory (holding a file) named by four 0 bytes.
Bytes BadNamesSeed(uint8_t choice, uint8_t family);

}  // namespace fuzz
