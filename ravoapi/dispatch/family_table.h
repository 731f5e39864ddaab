// The device family table: memory properties per family code.
#pragma once

#include <cstdint>

namespace ravo {

struct FamilyRecord {
    uint8_t known;
    uint8_t maxPage;
    uint8_t memoryType;
    uint8_t bitmapPage;
    uint8_t maxStatusPage;
    uint8_t overdriveCapable;
    uint8_t pageLength;
    uint8_t statusPageLength;
    char description[50];
};
static_assert(sizeof(FamilyRecord) == 58);

// The record of (family code AND 0x7F); all zeros when the table has none.
const FamilyRecord &FamilyRecordFor(uint8_t familyCode);

}  // namespace ravo
