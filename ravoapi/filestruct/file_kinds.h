// The extension byte of a directory entry: ordinary files (0 to 99) and the
// kinds it sets apart, the attribute flag in its bit 7, and the devices that
// can hold each kind. And the raw pages of an add-file.
#pragma once

#include <cstdint>

#include "dispatch/memory_types.h"

namespace ravo {

constexpr uint8_t kAddFileExtension = 100;  // grows in place on EPROM devices
constexpr uint8_t kCounterExtension = 101;  // one page, read with the page's counter bytes
constexpr uint8_t kDirectoryExtension = 127;
constexpr uint8_t kAttributeFlag = 0x80;

// A stored extension byte without its attribute flag.
inline uint8_t ExtensionOf(uint8_t stored) { return static_cast<uint8_t>(stored & ~kAttributeFlag); }

// False when a file of extension cannot live on a device of memoryType:
// add-files need an EPROM device, counter files memory type 6.
inline bool KindServed(uint8_t extension, uint8_t memoryType) {
    if (extension == kAddFileExtension) return IsEpromMemory(memoryType);
    if (extension == kCounterExtension) return memoryType == kNvramCounters;
    return true;
}

// An add-file's pages stay raw while it grows: byte 0 and the check bytes
// erased, bytes 1 to 28 content (erased where nothing was written yet), byte
// 29 the link to the next page, erased on the last page and 0 once the file
// is terminated.
constexpr uint8_t kErased = 0xFF;
constexpr int kAddFileLinkByte = 29;
constexpr uint8_t kTerminatedLink = 0;

}  // namespace ravo
