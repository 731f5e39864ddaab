// File and directory names: 4 bytes of letters, digits 1 to 9 and a few
// punctuation characters, stored in upper case, not all spaces (the rule
// itself is the on-device format's, trel/file_format.h).
#pragma once

#include <cstdint>

#include "trel/file_format.h"
#include "ravoapi.h"

namespace ravo {

// 1 when the name is allowed (lower-case letters converted in place); 0 at
// the first byte that is not, with the bytes before it converted, or when
// all 4 bytes are spaces.
int32_t CheckFileName(uint8_t name[4]);

// True for an entry that is there and whose name CheckFileName accepts.
bool ValidEntryName(FileEntry *entry);

// True when the 4 stored bytes, read without case, equal a checked name.
bool NameMatches(const uint8_t stored[4], const uint8_t name[4]);

}  // namespace ravo
