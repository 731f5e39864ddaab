// RavoWriteFile: writing the whole content of a created file and entering it
// in the current directory. Device writes go content first, then a new
// directory page when one is needed, then the bitmap, and last the directory
// packet that makes the entry visible: an interruption leaves the directory
// as it was.
#include <cstring>

#include "dispatch/device_check.h"
#include "dispatch/port_records.h"
#include "filestruct/cached_packets.h"
#include "filestruct/directory.h"
#include "filestruct/file_handles.h"
#include "filestruct/file_kinds.h"
#include "filestruct/new_entry.h"
#include "filestruct/page_bitmap.h"
#include "filestruct/paged_write.h"
#include "ravoapi.h"

namespace ravo {
namespace {

constexpr int kWriteCalls = 6;

int32_t WriteContent(int32_t handle, void *buffer, FileHandle &file, const uint8_t *data, int16_t length,
                     uint8_t bitmap[kBitmapBytes]) {
    if (file.extension == kCounterExtension) {
        uint8_t packet[kMaxPagePacketLength];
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

// The bitmap rides in the root packet when the root header holds it;
// otherwise it is written on its own.
int32_t StoreBitmap(int32_t handle, void *buffer, uint8_t maxPage, NewEntryPacket &dir,
                    const uint8_t bitmap[kBitmapBytes]) {
    if (dir.page == 0 && (dir.data[kRootBitmapFlags] & kHeaderBitmapFlag)) {
        const int bytes = maxPage / 8 + 1;
        for (int i = 0; i < kHeaderBitmapBytes; ++i) dir.data[kHeaderBitmap + i] = i < bytes ? bitmap[i] : 0;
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
    const int32_t ready = CheckFileOperation(session, state, kCheckWrite, props, record);
    if (ready != RAVO_OK) return ready;
    const bool internal = record->internalDirOp == 1;
    if (!IsApplicationHandle(file) && !(internal && file == kDirectoryMRRecord)) return RAVO_E_FILE_HANDLE;
    FileHandle &open = record->fileHandles[file];
    if (!InUse(open)) return RAVO_E_BLOCK;
    const int32_t device = CheckRecordDevice(session, state, *record, file);
    if (device != RAVO_OK) return device;
    if (open.openedForRead == 1) return RAVO_E_SLOT;
    if (open.extension == kAddFileExtension) return RAVO_E_JOB;
    if (length < 0 || (length > 0 && data == nullptr)) return RAVO_E_TRANSFER;

    uint8_t bitmap[kBitmapBytes];
    int32_t r = ReadBitmap(session, state, bitmap);
    if (r < 0) return r;
    const bool counter = open.extension == kCounterExtension;
    if (counter && (length > kContentPerPage || TestBit(bitmap, open.startPage))) return RAVO_E_REDIRECTED;
    int32_t free = FreeBytes(session, state, bitmap);
    if (free < 0) return free;
    if (free == 0 || free < length) return RAVO_E_REDIRECTED;

    NewEntryPacket dir;
    r = ReadNewEntryPacket(session, state, dir);
    if (r < 0) return r;
    if (dir.length == kMaxPagePacketLength) {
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

    r = PlaceNewEntry(session, state, open, props.maxPage, dir, bitmap);
    if (r != RAVO_OK) return r;
    r = StoreBitmap(session, state, props.maxPage, dir, bitmap);
    if (r != RAVO_OK) return r;
    r = WritePacketRetrying(session, state, dir.data, dir.page, static_cast<int16_t>(dir.length));
    if (r != RAVO_OK) return r;
    Release(open);
    return length;
}
