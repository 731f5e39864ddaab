// The two kinds of file that the extension byte sets apart from ordinary
// files, and the devices that can hold them.
#pragma once

#include <cstdint>

#include "filestruct/device_identity.h"

namespace ravo {

constexpr uint8_t kAddFileExtension = 100;  // grows in place on EPROM devices
constexpr uint8_t kCounterExtension = 101;  // one page, read with the page's counter bytes
constexpr int kCounterBytes = 8;
constexpr uint8_t kCounterMemoryType = 6;

// False when a file of extension cannot live on a device of memoryType:
// add-files need an EPROM device, counter files memory type 6.
inline bool KindServed(uint8_t extension, uint8_t memoryType) {
    if (extension == kAddFileExtension) return IsEpromMemory(memoryType);
    if (extension == kCounterExtension) return memoryType == kCounterMemoryType;
    return true;
}

}  // namespace ravo
