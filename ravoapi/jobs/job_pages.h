// The pending state of the pages of a program job: what each JobPageRecord
// status means, and the two routines through which add-file writes and
// terminations record single bytes and whole pages.
#pragma once

#include <cstdint>

#include "dispatch/page_format.h"
#include "dispatch/state_layout.h"
#include "filestruct/file_kinds.h"

namespace ravo {

// Status bits 0-6: what is pending for the page.
constexpr uint8_t kNothingPending = 0;
constexpr uint8_t kPacketPending = 1;    // a new packet of `length` bytes
constexpr uint8_t kRedirectPending = 2;  // packet moved to page image[0]; redirection byte to program
constexpr uint8_t kBytesPending = 3;     // single page bytes, marked in changeMask
constexpr uint8_t kPagePending = 4;      // the whole page as a 29-byte packet
// Status bit 7: keep mark. The page may be partly programmed: it is read from
// the device, not from the job, and is never freed again.
constexpr uint8_t kKeepMark = 0x80;
constexpr uint8_t kPendingMask = 0x7F;

constexpr int kImageBytes = 29;  // page bytes 1 to 29: content and link
constexpr int16_t kJobSetValue = 0;
constexpr int16_t kJobAndValue = 1;

inline uint8_t PendingOf(const JobPageRecord &page) { return page.status & kPendingMask; }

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
