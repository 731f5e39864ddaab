// RepairLeaks: the leaked pages freed in the page bitmap, one packet write
// for each bitmap page whose bytes change.
#include "device_bitmap.h"
#include "trel/file_format.h"
#include "structure_check.h"

namespace ravo_check {

namespace {

// Clears the leaked pages' bits among `count` bitmap bytes from `first` on,
// held at `bytes`; true when a bit changed.
bool FreeLeaked(const std::vector<int> &leaked, int first, int count, uint8_t *bytes, int &freed) {
    bool changed = false;
    for (const int page : leaked) {
        const int offset = page - first * 8;
        if (offset < 0 || offset >= count * 8 || !ravo::PageMarkedUsed(bytes, offset)) continue;
        ravo::MarkPageFree(bytes, offset);
        ++freed;
        changed = true;
    }
    return changed;
}

// Reads page's packet afresh, frees the leaked bits in its bitmap bytes
// (`first` and `count` of the bitmap, from `at` in the packet) and writes it
// back with its length unchanged when a bit changed.
int32_t RewriteBitmapPacket(DevicePages &pages, int page, int at, BitmapSpan span, const std::vector<int> &leaked,
                            Repair &repair) {
    uint8_t packet[kMaxPagePacketLength];
    const int32_t length = pages.packet(page, packet);
    if (length < at + span.count) return length < 0 ? length : RAVO_E_UNSUPPORTED;
    if (!FreeLeaked(leaked, span.first, span.count, packet + at, repair.freed)) return RAVO_OK;
    ++repair.writes;
    return pages.writePacket(page, packet, length);
}

}  // namespace

Repair RepairLeaks(int32_t session, void *state, const Report &report) {
    Repair repair;
    RavoFamilyProperties family{};
    if (!report.repairable() || GetFamilySpec(session, state, &family) != RAVO_OK) {
        repair.failure = RAVO_E_UNSUPPORTED;
        return repair;
    }
    DevicePages pages(session, state, family);
    uint8_t root[kMaxPagePacketLength];
    const int32_t rootLength = pages.packet(0, root);
    if (rootLength < ravo::kFirstPacketMin) {
        repair.failure = rootLength < 0 ? rootLength : RAVO_E_UNSUPPORTED;
        return repair;
    }
    const DeviceBitmap bitmap = ReadDeviceBitmap(pages, root, rootLength);
    if (!bitmap.readable()) {
        repair.failure = bitmap.failure != 0 ? bitmap.failure : RAVO_E_UNSUPPORTED;
        return repair;
    }
    int32_t result = RAVO_OK;
    if (bitmap.place == DeviceBitmap::Place::RootHeader) {
        result = RewriteBitmapPacket(pages, 0, ravo::kHeaderBitmap, {0, ravo::kHeaderBitmapBytes}, report.leaked, repair);
    } else {
        for (std::size_t i = 0; i < bitmap.filePages.size() && result == RAVO_OK; ++i) {
            const BitmapSpan span = BitmapFileSpan(pages.pageCount(), static_cast<int>(i));
            result = RewriteBitmapPacket(pages, bitmap.filePages[i], 0, span, report.leaked, repair);
        }
    }
    if (result != RAVO_OK) repair.failure = result;
    return repair;
}

}  // namespace ravo_check
