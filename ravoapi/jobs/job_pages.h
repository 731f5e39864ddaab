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
// device when nothing is pending for it. RAVO_OK; RAVO_E_SESSION no buffer
// header; RAVO_E_NO_JOB no job open; RAVO_E_JOB index outside 0 to 29;
// RAVO_E_PORT the page read failed.
int32_t JobSetByte(int32_t handle, void *buffer, uint8_t page, int index, uint8_t value, int16_t andFlag);

// Marks page to be programmed as a 29-byte packet of its bytes 1 to 29;
// pageBytes (32 bytes, as read) give them when nothing is pending yet.
// RAVO_OK done; 0 another kind of image is pending (left unchanged);
// RAVO_E_JOB no job area.
int32_t JobTerminatePage(int32_t handle, void *buffer, uint8_t page, const uint8_t *pageBytes);

}  // namespace ravo
