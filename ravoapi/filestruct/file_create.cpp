// RavoCreateFile: reserving an open-file record for a new name of the current
// directory, and telling the caller how much it may write.
#include <cstring>

#include "dispatch/device_check.h"
#include "filestruct/cached_packets.h"
#include "filestruct/directory.h"
#include "filestruct/file_handles.h"
#include "filestruct/file_kinds.h"
#include "filestruct/names.h"
#include "filestruct/page_bitmap.h"
#include "ravoapi.h"

namespace ravo {
namespace {

// Counter files live in the top quarter of the device (at least 3 pages),
// one page each; a page another record is creating one in is not free.
int32_t ReserveCounterPage(int32_t handle, void *buffer, const RavoFamilyProperties &props, PortRecord &port,
                           int self, uint8_t bitmap[kBitmapBytes], FileEntry &entry) {
    // With maxPage 15 top is 4 and pages 12 to 15 remain; with maxPage 7 the quarter would be 2,
    // so 3 is used and pages 5 to 7 remain.
    int top = (props.maxPage + 1) / 4;
    if (top < 3) top = 3;
    // Pages below the counter area are marked used in the caller's working copy, so that FreeBytes
    // and FirstFreePages consider just the top pages.
    for (int16_t page = 0; page <= props.maxPage - top; ++page) MarkPage(handle, buffer, page, kMarkUsed, bitmap);
    for (int h = 0; h < kApplicationHandles; ++h) {
        const FileHandle &other = port.fileHandles[h];
        if (h != self && InUse(other) && other.extension == kCounterExtension) {
            MarkPage(handle, buffer, other.startPage, kMarkUsed, bitmap);
        }
    }
    const int32_t free = FreeBytes(handle, buffer, bitmap);
    if (free < 0) return free;
    if (free < kContentPerPage) return RAVO_E_REDIRECTED;
    uint8_t first = 0;
    uint8_t second = 0;
    FirstFreePages(bitmap, first, second, props.maxPage);
    entry.startPage = first;
    // Kept in the record too, so the loop above rules this page out when another record creates a
    // counter file.
    port.fileHandles[self].startPage = first;

    uint8_t raw[kPageReadBufferBytes];
    const int32_t r = RawPageRead(handle, buffer, raw, first);
    if (r < 0) return r;
    if (r < kCounterPageBytes) return RAVO_E_PACKET;
    // The counter that follows the page data goes out in the first bytes of entry.bitmap, which
    // holds no bitmap here.
    std::memcpy(entry.bitmap, raw + kPageBytes, kCounterBytes);
    return kContentPerPage;
}

}  // namespace
}  // namespace ravo

using namespace ravo;

int32_t RavoCreateFile(int32_t session, void *state, int16_t *maxSize, FileEntry *entry) {
    RavoFamilyProperties props{};
    PortRecord *record = nullptr;
    const int32_t ready = CheckFileOperation(session, state, kCheckWrite, props, record);
    if (ready != RAVO_OK) return ready;
    if (!ValidEntryName(entry)) return RAVO_E_NAME;
    if (entry->extension > kCounterExtension) return RAVO_E_NAME;
    if (!KindServed(entry->extension, props.memoryType)) return RAVO_E_FAMILY;
    // A name reserved by an earlier call may not be on the device yet, so the lookup below could
    // miss it.
    if (OpenRecordFor(*record, *entry) != nullptr) return RAVO_E_CHECK;

    const int32_t h = FreeHandle(session, state);
    if (h < 0) return h;
    FileHandle &file = record->fileHandles[h];
    // Release clears only the name byte, so the record may still hold the last file's values.
    file.startPage = 0;
    file.pageCount = 0;
    file.attribute = 0;
    const int32_t found = FindInCurrentDirectory(session, state, entry->name, entry->extension, file);
    // RAVO_E_ADDRESS, not there, is the wanted answer; a page number means the name exists, and
    // another failure is passed on.
    int32_t result = found >= 0 ? RAVO_E_CHECK : (found == RAVO_E_ADDRESS ? RAVO_OK : found);
    file.openedForRead = 0;
    uint8_t bitmap[kBitmapBytes];
    if (result == RAVO_OK) result = ReadBitmap(session, state, bitmap);

    int32_t room = 0;
    if (result == RAVO_OK && entry->extension == kCounterExtension) {
        room = ReserveCounterPage(session, state, props, *record, h, bitmap, *entry);
        if (room < 0) result = room;
    } else if (result == RAVO_OK) {
        room = FreeBytes(session, state, bitmap);
        if (room < 0) result = room;
        // Room for three pages is reported as two, but room for exactly one is not reduced.
        if (room > kContentPerPage) room -= kContentPerPage;  // one page kept for a new directory packet
    }
    if (result != RAVO_OK) {
        Release(file);
        return result;
    }
    if (maxSize != nullptr) *maxSize = static_cast<int16_t>(room);
    // The slot may carry a stale bit from its last file; clearing it ties the record to the device
    // pathRom names after the lookup.
    BindToPathDevice(*record, h);
    return h;
}
