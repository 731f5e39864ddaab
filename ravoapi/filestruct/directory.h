// Directories on the device, laid out as the on-device format has them
// (trel/file_format.h): looking entries up, the place of a new entry, and
// the port's current directory.
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"
#include "filestruct/file_kinds.h"
#include "ravoapi.h"

namespace ravo {

constexpr int16_t kPlaceForNewEntry = -1;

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

}  // namespace ravo
