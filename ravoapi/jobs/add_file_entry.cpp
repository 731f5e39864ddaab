// The directory entry and first page of a new add-file. The entry carries
// page count 0 while the file is open.
#include <cstring>

#include "filestruct/cached_packets.h"
#include "filestruct/directory.h"
#include "jobs/add_file.h"
#include "ravoapi.h"

namespace ravo {
namespace {

struct DirectoryPacket {
    uint8_t page = 0;
    int length = 0;
    uint8_t data[kMaxPacketLength] = {};
};

int32_t ReadNewEntryPacket(int32_t handle, void *buffer, DirectoryPacket &dir) {
    FileEntry scratch{};
    const int32_t p = EntryByIndex(handle, buffer, kPlaceForNewEntry, scratch);
    if (p < 0) return p;
    dir.page = static_cast<uint8_t>(p);
    const int32_t length = ReadPacketRetrying(handle, buffer, dir.data, kDataPacket, dir.page);
    if (length < 0) return length;
    if (length < 1 || (length - 1) % kEntrySize != 0) return RAVO_E_UNSUPPORTED;
    dir.length = length;
    return 1;
}

// Adds the entry to the packet, or to a new directory page linked from it
// when the packet is full.
int32_t PlaceEntry(int32_t handle, void *buffer, const FileHandle &file, DirectoryPacket &dir, AddFileSpace &space) {
    const uint8_t entry[kEntrySize + 1] = {file.name[0],   file.name[1],    file.name[2], file.name[3],
                                           file.extension, file.startPage, 0,            0};
    if (dir.length == kMaxPacketLength) {
        uint8_t page = 0;
        uint8_t second = 0;
        if (FirstFreePages(space.bitmap, page, second, space.maxPage) != 0) return RAVO_E_REDIRECTED;
        const int32_t r = WritePacketRetrying(handle, buffer, entry, page, kEntrySize + 1);
        if (r < 0) return r;
        MarkPage(handle, buffer, page, kMarkUsed, space.bitmap);
        dir.data[kMaxPacketLength - 1] = page;
        return 1;
    }
    const uint8_t next = dir.data[dir.length - 1];
    std::memcpy(dir.data + dir.length - 1, entry, kEntrySize);
    dir.length += kEntrySize;
    dir.data[dir.length - 1] = next;
    return 1;
}

}  // namespace

int32_t MakeAddFileEntry(int32_t handle, void *buffer, FileHandle &file, int16_t length, AddFileSpace &space,
                         AddFileCursor &cursor) {
    DirectoryPacket dir;
    int32_t r = ReadNewEntryPacket(handle, buffer, dir);
    if (r != 1) return r;
    if (dir.length == kMaxPacketLength) space.room -= kContentPerPage;
    uint8_t first = 0;
    uint8_t second = 0;
    if (space.room < 0 || space.room < length || FirstFreePages(space.bitmap, first, second, space.maxPage) != 0) {
        return RAVO_E_REDIRECTED;
    }
    file.startPage = first;
    file.pageCount = 0;
    file.attribute = 0;
    MarkPage(handle, buffer, first, kMarkUsed, space.bitmap);

    r = PlaceEntry(handle, buffer, file, dir, space);
    if (r != 1) return r;
    r = WriteBitmap(handle, buffer, space.bitmap);
    if (r < 0) return r;
    r = WritePacketRetrying(handle, buffer, dir.data, dir.page, static_cast<int16_t>(dir.length));
    if (r < 0) return r;
    cursor = AddFileCursor{first, 1, 0};
    return 1;
}

}  // namespace ravo
