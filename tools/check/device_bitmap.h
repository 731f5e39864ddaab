// Where a device keeps its page bitmap and what it holds: in the root's
// header or in the bitmap file (NVRAM and EEPROM), or in status memory as
// used marks (EPROM).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "device_pages.h"

namespace ravo_check {

struct DeviceBitmap {
    enum class Place { RootHeader, BitmapFile, UsedMarks };
    Place place = Place::RootHeader;
    std::array<uint8_t, ravo::kBitmapBytes> bits{};  // 1 = used; pages past the device are 0
    std::vector<int> filePages;  // the bitmap file's pages, in order
    int32_t failure = 0;         // the read that failed
    bool damaged = false;        // the bitmap file does not have the shape of one

    bool readable() const { return failure == 0 && !damaged; }
    bool used(int page) const;
};

// Reads the bitmap of the device whose root packet is root (length rootLength).
DeviceBitmap ReadDeviceBitmap(DevicePages &pages, const uint8_t *root, int rootLength);

// The bytes of the bitmap that the bitmap file's packet `index` holds: the
// first byte and how many.
struct BitmapSpan {
    int first;
    int count;
};
BitmapSpan BitmapFileSpan(int pageCount, int index);

}  // namespace ravo_check
