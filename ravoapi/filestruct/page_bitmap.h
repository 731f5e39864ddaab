// The page bitmap: one bit per page, 1 = used, page p at bit (p mod 8) of
// byte (p div 8). Operations read it whole into a 32-byte working copy, mark
// and search the copy, and write it back whole. On EPROM devices the copy
// comes from and goes back to the program job.
#pragma once

#include <cstdint>

#include "dispatch/bit_array.h"
#include "dispatch/page_format.h"

namespace ravo {

// Content bytes a page of a chain holds: its packet less the continuation byte.
constexpr int kContentPerPage = kMaxPagePacketLength - 1;

// Reads the device's bitmap into copy. RAVO_OK; RAVO_E_UNSUPPORTED damaged or
// unreadable; RAVO_E_FAMILY; RAVO_E_SESSION; failure codes of
// CachedPacketRead.
int32_t ReadBitmap(int32_t handle, void *buffer, uint8_t copy[kBitmapBytes]);

// Stores copy as the device's bitmap. RAVO_OK; RAVO_E_UNSUPPORTED damaged
// root or bitmap file; RAVO_E_NO_JOB no program job where one is needed;
// RAVO_E_FAMILY; RAVO_E_SESSION; packet failure codes.
int32_t WriteBitmap(int32_t handle, void *buffer, const uint8_t copy[kBitmapBytes]);

constexpr int16_t kMarkUsed = 1;
constexpr int16_t kMarkFree = 0;

// Sets or clears the bit of page in copy. On EPROM a page is freed only while
// its content is pending in the program job (the image is then dropped).
// RAVO_OK done or left by that rule; 0 page above maxPage; RAVO_E_FAMILY;
// RAVO_E_SESSION.
int32_t MarkPage(int32_t handle, void *buffer, int16_t page, int16_t set, uint8_t copy[kBitmapBytes]);

// 28 times the number of free pages 0 to maxPage; RAVO_E_FAMILY;
// RAVO_E_SESSION.
int32_t FreeBytes(int32_t handle, void *buffer, const uint8_t copy[kBitmapBytes]);

// Lowest free page into first and, when there is one, the next into second.
// 0 when a page was found; 1 when none is free (outputs untouched).
int32_t FirstFreePages(const uint8_t copy[kBitmapBytes], uint8_t &first, uint8_t &second, uint8_t maxPage);

}  // namespace ravo
