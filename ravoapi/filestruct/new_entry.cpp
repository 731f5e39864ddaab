#include "filestruct/new_entry.h"

#include <cstring>

#include "filestruct/directory.h"
#include "ravoapi.h"

namespace ravo {

int32_t ReadNewEntryPacket(int32_t handle, void *buffer, NewEntryPacket &dir) {
    FileEntry scratch{};
    const int32_t page = EntryByIndex(handle, buffer, kPlaceForNewEntry, scratch);
    if (page < 0) return page;
    dir.page = static_cast<uint8_t>(page);
    const int32_t length = ReadPacketRetrying(handle, buffer, dir.data, kDataPacket, dir.page);
    if (length < 0) return length;
    if (length < 1 || (length - 1) % kEntrySize != 0) return RAVO_E_UNSUPPORTED;
    dir.length = length;
    return RAVO_OK;
}

int32_t PlaceNewEntry(int32_t handle, void *buffer, const FileHandle &file, uint8_t maxPage, NewEntryPacket &dir,
                      uint8_t bitmap[kBitmapBytes]) {
    // The entry, and the continuation byte of a new directory page.
    const uint8_t entry[kEntrySize + 1] = {file.name[0],   file.name[1],    file.name[2],    file.name[3],
                                           file.extension, file.startPage, file.pageCount, 0};
    if (dir.length == kMaxPagePacketLength) {
        uint8_t page = 0;
        uint8_t second = 0;
        if (FirstFreePages(bitmap, page, second, maxPage) != 0) return RAVO_E_REDIRECTED;
        const int32_t r = WritePacketRetrying(handle, buffer, entry, page, kEntrySize + 1);
        if (r != RAVO_OK) return r;
        MarkPage(handle, buffer, page, kMarkUsed, bitmap);
        dir.data[kMaxPagePacketLength - 1] = page;
        return RAVO_OK;
    }
    const uint8_t next = dir.data[dir.length - 1];
    std::memcpy(dir.data + dir.length - 1, entry, kEntrySize);
    dir.length += kEntrySize;
    dir.data[dir.length - 1] = next;
    return RAVO_OK;
}

}  // namespace ravo
