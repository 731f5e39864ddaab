// The devices that can hold each kind of file. The extension byte itself
// (ordinary files 0 to 99, the kinds it sets apart, the attribute flag) and
// the raw pages of an add-file are the on-device format's
// (trel/file_format.h).
#pragma once

#include <cstdint>

#include "dispatch/memory_types.h"
#include "trel/file_format.h"

namespace ravo {

// False when a file of extension cannot live on a device of memoryType:
// add-files need an EPROM device, counter files memory type 6.
inline bool KindServed(uint8_t extension, uint8_t memoryType) {
    if (extension == kAddFileExtension) return IsEpromMemory(memoryType);
    if (extension == kCounterExtension) return memoryType == kNvramCounters;
    return true;
}

}  // namespace ravo
