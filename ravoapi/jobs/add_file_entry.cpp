// The directory entry and first page of a new add-file. The entry carries
// page count 0 while the file is open.
#include "filestruct/cached_packets.h"
#include "filestruct/new_entry.h"
#include "jobs/add_file.h"
#include "ravoapi.h"

namespace ravo {

int32_t MakeAddFileEntry(int32_t handle, void *buffer, FileHandle &file, int16_t length, AddFileSpace &space,
                         AddFileCursor &cursor) {
    NewEntryPacket dir;
    int32_t r = ReadNewEntryPacket(handle, buffer, dir);
    if (r != 1) return r;
    // A full directory packet means the new entry needs a page of its own: with room 56 only 28 is
    // left, and a length of 30 is refused.
    if (dir.length == kMaxPagePacketLength) space.room -= kContentPerPage;
    uint8_t first = 0;
    uint8_t second = 0;
    if (space.room < 0 || space.room < length || FirstFreePages(space.bitmap, first, second, space.maxPage) != 0) {
        return RAVO_E_REDIRECTED;
    }
    file.startPage = first;
    file.pageCount = 0;
    file.attribute = 0;
    // Marked before the entry is placed, so that a page taken for the directory can't be this one.
    MarkPage(handle, buffer, first, kMarkUsed, space.bitmap);

    r = PlaceNewEntry(handle, buffer, file, space.maxPage, dir, space.bitmap);
    if (r != 1) return r;
    // The bitmap goes first: a failure in between leaves a page marked used without an entry, not
    // an entry whose page counts as free.
    r = WriteBitmap(handle, buffer, space.bitmap);
    if (r < 0) return r;
    r = WritePacketRetrying(handle, buffer, dir.data, dir.page, static_cast<int16_t>(dir.length));
    if (r < 0) return r;
    cursor = AddFileCursor{first, 1, 0};
    return 1;
}

}  // namespace ravo
