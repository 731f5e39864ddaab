// RavoWriteFile: writing the whole content of a created file and entering it
// in the current directory. Device writes go content first, then a new
// directory page when one is needed, then the bitmap, and last the directory
// packet that makes the entry visible: an interruption leaves the directory
// as it was.
#include <cstring>

#include "dispatch/port_records.h"
#include "filestruct/cached_packets.h"
#include "filestruct/device_check.h"
#include "filestruct/directory.h"
#include "filestruct/file_handles.h"
#include "filestruct/page_bitmap.h"
#include "filestruct/paged_write.h"
#include "ravoapi.h"

namespace ravo {
namespace {

constexpr uint8_t kAddFileExtension = 100;
constexpr uint8_t kCounterExtension = 101;
constexpr int kWriteCalls = 6;
constexpr uint8_t kHeaderBitmapFlag = 0x80;

// The directory packet that takes the new entry, checked for its shape.
struct DirectoryPacket {
    uint8_t page = 0;
    int length = 0;
    uint8_t data[kMaxPacketLength] = {0};
};

int32_t ReadTargetPacket(int32_t handle, void *buffer, DirectoryPacket &packet) {
    FileEntry scratch{};
    const int32_t d = EntryByIndex(handle, buffer, kPlaceForNewEntry, scratch);
    if (d < 0) return d;
    packet.page = static_cast<uint8_t>(d);
    const int32_t length = ReadPacketRetrying(handle, buffer, packet.data, kDataPacket, packet.page);
    if (length < 0) return length;
    if (length < 1 || (length - 1) % kEntrySize != 0) return RAVO_E_UNSUPPORTED;
    packet.length = length;
    return RAVO_OK;
}

int32_t WriteContent(int32_t handle, void *buffer, FileHandle &file, const uint8_t *data, int16_t length,
                     uint8_t bitmap[kBitmapBytes]) {
    if (file.extension == kCounterExtension) {
        uint8_t packet[kMaxPacketLength];
        if (length > 0) std::memcpy(packet, data, static_cast<size_t>(length));
        packet[length] = 0;
        const int32_t r = CachedPacketWrite(handle, buffer, packet, file.startPage, static_cast<int16_t>(length + 1));
        if (r != RAVO_OK) return r;
        MarkPage(handle, buffer, file.startPage, kMarkUsed, bitmap);
        return RAVO_OK;
    }
    int32_t r = PagedWrite(handle, buffer, data, length, 1, bitmap);
    for (int call = 1; call < kWriteCalls && r == RAVO_E_PROGRAM; ++call) {
        r = PagedWrite(handle, buffer, data, length, 0, bitmap);
    }
    return r;
}

// Adds the 7-byte entry of file to the directory packet, or links a new
// directory page holding it when the packet is full.
int32_t PlaceEntry(int32_t handle, void *buffer, const FileHandle &file, uint8_t maxPage, DirectoryPacket &dir,
                   uint8_t bitmap[kBitmapBytes]) {
    const uint8_t entry[kEntrySize + 1] = {file.name[0],    file.name[1],     file.name[2], file.name[3],
                                           file.extension,  file.startPage,   file.pageCount, 0};
    if (dir.length == kMaxPacketLength) {
        uint8_t page = 0;
        uint8_t second = 0;
        if (FirstFreePages(bitmap, page, second, maxPage) != 0) return RAVO_E_REDIRECTED;
        const int32_t r = WritePacketRetrying(handle, buffer, entry, page, kEntrySize + 1);
        if (r != RAVO_OK) return r;
        MarkPage(handle, buffer, page, kMarkUsed, bitmap);
        dir.data[kMaxPacketLength - 1] = page;
        return RAVO_OK;
    }
    const uint8_t next = dir.data[dir.length - 1];
    std::memcpy(dir.data + dir.length - 1, entry, kEntrySize);
    dir.length += kEntrySize;
    dir.data[dir.length - 1] = next;
    return RAVO_OK;
}

// The bitmap rides in the root packet when the root header holds it;
// otherwise it is written on its own.
int32_t StoreBitmap(int32_t handle, void *buffer, uint8_t maxPage, DirectoryPacket &dir,
                    const uint8_t bitmap[kBitmapBytes]) {
    if (dir.page == 0 && (dir.data[2] & kHeaderBitmapFlag)) {
        const int bytes = maxPage / 8 + 1;
        for (int i = 0; i < 4; ++i) dir.data[3 + i] = i < bytes ? bitmap[i] : 0;
        return RAVO_OK;
    }
    return WriteBitmap(handle, buffer, bitmap);
}

}  // namespace
}  // namespace ravo

using namespace ravo;

int32_t RavoWriteFile(int32_t session, void *state, int16_t file, const uint8_t *data, int16_t length) {
    RavoFamilyProperties props{};
    PortRecord *record = nullptr;
    const int32_t entered = EnterFileOperation(session, state, kCheckWrite, props, record);
    if (entered != RAVO_OK) return entered;
    const bool internal = record->internalDirOp == 1;
    if (!IsApplicationHandle(file) && !(internal && file == kDirectoryMRRecord)) return RAVO_E_FILE_HANDLE;
    FileHandle &open = record->fileHandles[file];
    if (!InUse(open)) return RAVO_E_BLOCK;
    if (open.openedForRead == 1) return RAVO_E_SLOT;
    if (open.extension == kAddFileExtension) return RAVO_E_JOB;
    if (length < 0 || (length > 0 && data == nullptr)) return RAVO_E_TRANSFER;

    uint8_t bitmap[kBitmapBytes];
    int32_t r = ReadBitmap(session, state, bitmap);
    if (r < 0) return r;
    const bool counter = open.extension == kCounterExtension;
    if (counter && (length > kContentPerPage || PageUsed(bitmap, open.startPage))) return RAVO_E_REDIRECTED;
    int32_t free = FreeBytes(session, state, bitmap);
    if (free < 0) return free;
    if (free == 0 || free < length) return RAVO_E_REDIRECTED;

    DirectoryPacket dir;
    r = ReadTargetPacket(session, state, dir);
    if (r < 0) return r;
    if (dir.length == kMaxPacketLength) {
        free -= kContentPerPage;
        if (free < 1 || free < length) return RAVO_E_REDIRECTED;
    }
    if (!counter) {
        uint8_t second = 0;
        FirstFreePages(bitmap, open.startPage, second, props.maxPage);
    }
    r = WriteContent(session, state, open, data, length, bitmap);
    if (r != RAVO_OK) return r;
    open.pageCount = internal ? 0 : static_cast<uint8_t>(ContentPages(length));
    open.attribute = 0;

    r = PlaceEntry(session, state, open, props.maxPage, dir, bitmap);
    if (r != RAVO_OK) return r;
    r = StoreBitmap(session, state, props.maxPage, dir, bitmap);
    if (r != RAVO_OK) return r;
    r = WritePacketRetrying(session, state, dir.data, dir.page, static_cast<int16_t>(dir.length));
    if (r != RAVO_OK) return r;
    Release(open);
    return length;
}
