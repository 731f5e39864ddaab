// Pages of the current device's data or status memory, read raw: for dump
// and for the mount's view of a device's memory.
#pragma once

#include <cstdint>
#include <vector>

#include "progress.h"
#include "session.h"

namespace ravo_tool {

struct PageImage {
    int page = 0;
    std::vector<uint8_t> bytes;
    long counter = -1;       // memory type 6: the page's counter
    int redirectedTo = -1;   // memory types 3 and 4
};

// Pages first to last of the data memory, or of the status memory with
// status set, counted in progress when given. Throws OperationFailed.
std::vector<PageImage> ReadPages(Session &session, int memoryType, int first, int last, int pageLength, bool status,
                                 Progress *progress = nullptr);

}  // namespace ravo_tool
