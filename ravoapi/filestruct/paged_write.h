// Writing a file's content as a chain of packets into the lowest free pages.
#pragma once

#include <cstdint>

#include "filestruct/page_bitmap.h"

namespace ravo {

// Writes data (28 bytes per page, then the continuation byte) into the free
// pages of bitmap, marking each page used once written. restart 1 begins,
// 0 goes on after the pages already written. RAVO_OK; RAVO_E_SESSION;
// RAVO_E_FAMILY; RAVO_E_REDIRECTED no free page left; failure codes of
// CachedPacketWrite (RAVO_E_PROGRAM may be repeated with restart 0).
int32_t PagedWrite(int32_t handle, void *buffer, const uint8_t *data, int16_t length, int16_t restart,
                   uint8_t *bitmap);

// Pages a content of length bytes takes: at least one.
inline int ContentPages(int length) { return length <= 0 ? 1 : (length + kContentPerPage - 1) / kContentPerPage; }

}  // namespace ravo
