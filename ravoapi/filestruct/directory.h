// Directories on the device: a chain of packets, the first starting with a
// 7-byte header (0xAA, 0x00, ...), then 7-byte entries (name, extension with
// the attribute flag in bit 7, start page, page count), the continuation
// byte last. And the port's current directory.
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"
#include "ravoapi.h"

namespace ravo {

constexpr int kEntrySize = 7;
constexpr int kHeaderSize = 7;
constexpr int kFirstPacketMin = kHeaderSize + 1;  // header and continuation byte
constexpr uint8_t kDirectoryExtension = 127;
constexpr uint8_t kAttributeFlag = 0x80;
constexpr int16_t kPlaceForNewEntry = -1;

// Looks up loc's name and extension in the directory starting at start. The
// page holding the entry, with loc bytes 4-9 and 11 filled; -6 not there;
// -3 damaged or unreadable; -2; other CachedPacketRead failures.
int32_t FindEntry(int32_t handle, void *buffer, uint8_t start, FileHandle &loc);

// Sets loc's name and extension and looks them up in the port's current
// directory: the failure of CurrentDirectoryPage, else what FindEntry answers.
int32_t FindInCurrentDirectory(int32_t handle, void *buffer, const uint8_t name[4], uint8_t extension,
                               FileHandle &loc);

// The n-th entry (n from 1) of the current directory into out bytes 0-7 and
// the page bitmap into bytes 8-39, answering the page holding it; or, for
// n = -1, the page where a new entry goes. -6 fewer than n entries; -3
// damaged; -200; bitmap failure codes.
int32_t EntryByIndex(int32_t handle, void *buffer, int16_t n, FileEntry &out);

// First page of the directory whose chain holds page, searched from the
// current directory, then from the root through every subdirectory. -6 when
// no directory holds it; the first read failure met when another directory
// could not be read; -2.
int32_t DirectoryHolding(int32_t handle, void *buffer, uint8_t page);

// First page of the port's current directory (0 = root); falls back to the
// root when another device became current. -200 without a port record.
int32_t CurrentDirectoryPage(int32_t handle, void *buffer);

// Attribute of a stored entry: 1 for a flagged file, 2 for a flagged
// subdirectory, else 0.
inline uint8_t EntryAttribute(uint8_t extensionByte) {
    if (!(extensionByte & kAttributeFlag)) return 0;
    return (extensionByte & 0x7F) == kDirectoryExtension ? 2 : 1;
}

}  // namespace ravo
