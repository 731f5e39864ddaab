// Directories on the device: a chain of packets, the first starting with a
// 7-byte header (0xAA, 0x00, ...), then 7-byte entries (name, extension with
// the attribute flag in bit 7, start page, page count), the continuation
// byte last. And the port's current directory.
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"
#include "filestruct/file_kinds.h"
#include "ravoapi.h"

namespace ravo {

constexpr int kEntrySize = 7;
constexpr int kEntryExtension = 4;  // offsets in an entry: name first
constexpr int kEntryStartPage = 5;
constexpr int kEntryPageCount = 6;
constexpr int kHeaderSize = 7;
constexpr int kFirstPacketMin = kHeaderSize + 1;  // header and continuation byte
constexpr uint8_t kDirectoryMark = 0xAA;  // header byte 0; byte 1 is 0
constexpr int16_t kPlaceForNewEntry = -1;

// The root's header also tells where the page bitmap lives: with byte 2 bit 7
// set in header bytes 3 to 6, else in the bitmap file whose first page byte 5
// names and whose page count byte 6 holds.
constexpr int kRootBitmapFlags = 2;
constexpr uint8_t kHeaderBitmapFlag = 0x80;
constexpr int kHeaderBitmap = 3;
constexpr int kHeaderBitmapBytes = 4;
constexpr int kMaxHeaderBitmapPage = 32;  // the highest maxPage whose bitmap the header holds
constexpr int kRootBitmapFilePage = 5;
constexpr int kRootBitmapFilePages = 6;

inline bool HasDirectoryMark(const uint8_t *packet) { return packet[0] == kDirectoryMark && packet[1] == 0x00; }

// Looks up loc's name and extension in the directory starting at start. The
// page holding the entry, with loc bytes 4-9 and 11 filled; RAVO_E_ADDRESS
// not there; RAVO_E_UNSUPPORTED damaged or unreadable; RAVO_E_FAMILY; other
// CachedPacketRead failures.
int32_t FindEntry(int32_t handle, void *buffer, uint8_t start, FileHandle &loc);

// Sets loc's name and extension and looks them up in the port's current
// directory: the failure of CurrentDirectoryPage, else what FindEntry answers.
int32_t FindInCurrentDirectory(int32_t handle, void *buffer, const uint8_t name[4], uint8_t extension,
                               FileHandle &loc);

// The n-th entry (n from 1) of the current directory into out bytes 0-7 and
// the page bitmap into bytes 8-39, answering the page holding it (the name
// as stored, whether or not the name rule accepts it); or, for
// n = kPlaceForNewEntry, the page where a new entry goes. RAVO_E_ADDRESS
// fewer than n entries; RAVO_E_UNSUPPORTED damaged; RAVO_E_SESSION; bitmap
// failure codes.
int32_t EntryByIndex(int32_t handle, void *buffer, int16_t n, FileEntry &out);

// First page of the directory whose chain holds page, searched from the
// current directory, then from the root through every subdirectory.
// RAVO_E_ADDRESS when no directory holds it, or the first read failure met
// when some directory could not be read; RAVO_E_FAMILY.
int32_t DirectoryHolding(int32_t handle, void *buffer, uint8_t page);

// First page of the port's current directory (0 = root); falls back to the
// root when another device became current. RAVO_E_SESSION without a port
// record.
int32_t CurrentDirectoryPage(int32_t handle, void *buffer);

// Attribute of a stored entry: 1 for a flagged file, 2 for a flagged
// subdirectory, else 0.
inline uint8_t EntryAttribute(uint8_t extensionByte) {
    if (!(extensionByte & kAttributeFlag)) return 0;
    return ExtensionOf(extensionByte) == kDirectoryExtension ? 2 : 1;
}

}  // namespace ravo
