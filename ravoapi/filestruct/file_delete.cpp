// RavoDeleteFile: taking a file (or, for directory removal, an empty
// subdirectory) out of the current directory and freeing its pages. The
// directory packet is written before the bitmap: an interruption between
// them leaves pages marked used without being referenced, never an entry
// naming freed pages.
#include <cstring>

#include "dispatch/current_device.h"
#include "dispatch/device_check.h"
#include "dispatch/job_area.h"
#include "dispatch/port_records.h"
#include "filestruct/cached_packets.h"
#include "filestruct/chained_read.h"
#include "filestruct/directory.h"
#include "filestruct/file_handles.h"
#include "filestruct/file_kinds.h"
#include "filestruct/names.h"
#include "filestruct/page_bitmap.h"
#include "ravoapi.h"

namespace ravo {
namespace {

// Pages of a raw add-file chain added in this program job are dropped from
// the job; those that were free when the job began become free again.
int32_t FreeRawChain(int32_t handle, void *buffer, uint8_t start, uint8_t maxPage, uint8_t bitmap[kBitmapBytes]) {
    JobArea *job = ActiveJob(handle, buffer);
    uint8_t page = start;
    for (int visited = 0; visited <= maxPage; ++visited) {
        uint8_t raw[kPageReadBufferBytes];
        const int32_t r = RawPageRead(handle, buffer, raw, page);
        if (r < 0) return r;
        if (r <= kAddFileLinkByte) return RAVO_E_UNSUPPORTED;
        if (job != nullptr && PendingUnmarked(job->jobPages[page], kBytesPending)) {
            DropPending(job->jobPages[page]);
            if (!TestBit(job->jobBaseBitmap, page)) ClearBit(bitmap, page);
        }
        const uint8_t next = raw[kAddFileLinkByte];
        // Page 0 is never a link.
        if (next == kErased || next == kTerminatedLink) return RAVO_OK;
        if (next > maxPage) return RAVO_E_UNSUPPORTED;
        page = next;
    }
    return RAVO_E_UNSUPPORTED;
}

// True when the continuation byte `link` leads to `page`. Links hold page
// numbers as they were written; the packet on `page` may have been reached
// through redirections since (a program job moved it), so the link is
// followed the same way before the two are compared.
bool LinksTo(int32_t handle, void *buffer, uint8_t link, uint8_t page) {
    if (link == page) return true;
    uint8_t data[kMaxPagePacketLength];
    uint8_t reached = link;
    return ReadPacketRetrying(handle, buffer, data, kDataPacket, reached) >= 0 && reached == page;
}

// Takes the entry out of its packet: closes the gap, or unlinks a later
// packet that held only this entry.
int32_t RemoveEntry(int32_t handle, void *buffer, const FileHandle &loc, uint8_t bitmap[kBitmapBytes]) {
    uint8_t data[kMaxPagePacketLength];
    uint8_t page = loc.entryPage;
    const int32_t length = ReadPacketRetrying(handle, buffer, data, kDataPacket, page);
    if (length < 0) return length;
    if (length < 1 || (length - 1) % kEntrySize != 0) return RAVO_E_UNSUPPORTED;
    if (loc.entryOffset + kEntrySize > length - 1) return RAVO_E_UNSUPPORTED;
    const uint8_t next = data[length - 1];

    if (length / kEntrySize == 1) {
        uint8_t prev[kMaxPagePacketLength];
        uint8_t prevPage = loc.prevEntryPage;
        const int32_t prevLength = ReadPacketRetrying(handle, buffer, prev, kDataPacket, prevPage);
        if (prevLength < 0) return prevLength;
        if (prevLength < 1 || !LinksTo(handle, buffer, prev[prevLength - 1], loc.entryPage)) {
            return RAVO_E_UNSUPPORTED;
        }
        prev[prevLength - 1] = next;
        MarkPage(handle, buffer, loc.entryPage, kMarkFree, bitmap);
        return WritePacketRetrying(handle, buffer, prev, prevPage, static_cast<int16_t>(prevLength));
    }
    const int off = loc.entryOffset;
    std::memmove(data + off, data + off + kEntrySize, static_cast<size_t>(length - 1 - off - kEntrySize));
    const int shorter = length - kEntrySize;
    data[shorter - 1] = next;
    return WritePacketRetrying(handle, buffer, data, page, static_cast<int16_t>(shorter));
}

}  // namespace
}  // namespace ravo

using namespace ravo;

int32_t RavoDeleteFile(int32_t session, void *state, FileEntry *entry) {
    if (BufferHeaderOf(session, state) == nullptr) return RAVO_E_SESSION;
    RavoFamilyProperties props{};
    PortRecord *record = nullptr;
    const int32_t ready = CheckFileOperation(session, state, kCheckWrite, props, record);
    if (ready != RAVO_OK) return ready;
    if (!ValidEntryName(entry)) return RAVO_E_NAME;
    const bool directory = ExtensionOf(entry->extension) == kDirectoryExtension;
    if (directory && record->internalDirOp != 1) return RAVO_E_NAME;
    if (entry->extension == kAddFileExtension && !IsEpromMemory(props.memoryType)) return RAVO_E_FAMILY;

    FileHandle loc{};
    int32_t r = FindInCurrentDirectory(session, state, entry->name, entry->extension, loc);
    if (r < 0) return r;
    if (loc.attribute == 1 && loc.extension != kDirectoryExtension) return RAVO_E_PROTECTED;
    if (FileHandle *open = OpenRecordFor(*record, *entry)) Release(*open);

    uint8_t bitmap[kBitmapBytes];
    r = ReadBitmap(session, state, bitmap);
    if (r < 0) return r;
    if (loc.extension == kAddFileExtension) {
        r = FreeRawChain(session, state, loc.startPage, props.maxPage, bitmap);
    } else {
        r = ReadWholeChain(session, state, nullptr, loc.startPage, kChainNoStore, bitmap, true, loc.pageCount);
    }
    if (r < 0) return r;
    r = RemoveEntry(session, state, loc, bitmap);
    if (r != RAVO_OK) return r;
    return WriteBitmap(session, state, bitmap);
}
