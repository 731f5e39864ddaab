/*
 * Splits a file's content into packets and links them through the lowest free pages. The count of
 * pages written sits in the port record, so a call that failed partway can be repeated with
 * restart 0, the same data and the same bitmap, and goes on at the first unwritten page.
 */
#include "filestruct/paged_write.h"

#include <cstring>

#include "dispatch/current_device.h"
#include "dispatch/port_records.h"
#include "filestruct/cached_packets.h"
#include "filestruct/page_bitmap.h"
#include "ravoapi.h"

namespace ravo {

int32_t PagedWrite(int32_t handle, void *buffer, const uint8_t *data, int16_t length, int16_t restart,
                   uint8_t *bitmap) {
    PortRecord *record = FindPortRecord(handle, buffer);
    if (record == nullptr) return RAVO_E_SESSION;
    RavoFamilyProperties props{};
    if (!ReadFamilyProperties(handle, buffer, props)) return RAVO_E_FAMILY;
    if (restart) record->pagesWritten = 0;
    const int pages = ContentPages(length);
    if (pages > props.maxPage) return RAVO_E_REDIRECTED;

    while (record->pagesWritten < pages) {
        const int k = record->pagesWritten;
        // With 28 content bytes a page, 60 bytes take 3 pages: k = 2 leaves 60 - 56 = 4, so the
        // last packet is 5 bytes long.
        const int remaining = length - kContentPerPage * k;
        const int count = remaining < kContentPerPage ? remaining : kContentPerPage;
        const bool last = k == pages - 1;
        uint8_t first = 0;
        uint8_t second = 0;
        if (FirstFreePages(bitmap, first, second, props.maxPage) != 0) return RAVO_E_REDIRECTED;
        if (!last && second == 0) return RAVO_E_REDIRECTED;  // no page left for the next step

        uint8_t packet[kMaxPagePacketLength];
        if (count > 0) std::memcpy(packet, data + kContentPerPage * k, static_cast<size_t>(count));
        // The link holds because marking first as used makes second the lowest free page of the
        // next step.
        packet[count] = last ? 0 : second;
        const int32_t r = CachedPacketWrite(handle, buffer, packet, first, static_cast<int16_t>(count + 1));
        if (r != RAVO_OK) return r;
        MarkPage(handle, buffer, first, kMarkUsed, bitmap);
        ++record->pagesWritten;
    }
    return RAVO_OK;
}

}  // namespace ravo
