// The two routines through which add-file writes and terminations record
// single bytes and whole pages in the program job.
#pragma once

#include <cstdint>

#include "dispatch/job_area.h"
#include "dispatch/page_format.h"
#include "filestruct/file_kinds.h"

namespace ravo {

constexpr int16_t kJobSetValue = 0;
constexpr int16_t kJobAndValue = 1;

// Records page byte index (0 to 29) of page in the job: the value itself, or
// ANDed into the byte already recorded. The page is first loaded from the
// device when nothing is pending for it. 1; -200 no buffer header; -21 no job
// open; -13 no job area or index outside 0 to 29; -1 the page read failed.
int32_t JobSetByte(int32_t handle, void *buffer, uint8_t page, int index, uint8_t value, int16_t andFlag);

// Marks page to be programmed as a 29-byte packet of its bytes 1 to 29;
// pageBytes (32 bytes, as read) give them when nothing is pending yet.
// 1 done; 0 another kind of image is pending (left unchanged); -13 no job area.
int32_t JobTerminatePage(int32_t handle, void *buffer, uint8_t page, const uint8_t *pageBytes);

}  // namespace ravo
