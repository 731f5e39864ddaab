// RavoOpenFile, RavoReadFile, RavoCloseFile: opening a file of the current
// directory and reading it whole.
#include <cstring>

#include "dispatch/device_check.h"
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

// A raw page chain of an add-file that is still growing: bytes 1 to 28 of
// every page, the link naming the next page.
int32_t ReadRawChain(int32_t handle, void *buffer, uint8_t start, uint8_t maxPage, uint8_t *out, int16_t length) {
    int32_t total = 0;
    uint8_t page = start;
    for (int visited = 0; visited <= maxPage; ++visited) {
        uint8_t raw[kPageReadBufferBytes];
        const int32_t r = RawPageRead(handle, buffer, raw, page);
        if (r < 0) return r;
        if (r <= kAddFileLinkByte) return RAVO_E_UNSUPPORTED;
        if (length < total + kContentPerPage) return RAVO_E_TRANSFER;
        std::memcpy(out + total, raw + 1, kContentPerPage);
        total += kContentPerPage;
        const uint8_t next = raw[kAddFileLinkByte];
        // An erased link ends an open chain. A terminated one ends a chain
        // whose termination a program run has begun but not finished, while
        // the directory still lists the file as open.
        if (next == kErased || next == kTerminatedLink) return total;
        if (next > maxPage) return RAVO_E_UNSUPPORTED;
        page = next;
    }
    return RAVO_E_UNSUPPORTED;
}

// A counter file: its packet, then the page's 8 counter bytes after the content.
int32_t ReadCounterFile(int32_t handle, void *buffer, uint8_t start, uint8_t *out, int16_t length) {
    uint8_t raw[kPageReadBufferBytes];
    const int32_t r = RawPageRead(handle, buffer, raw, start);
    if (r < 0) return r;
    if (r < kCounterPageBytes) return RAVO_E_UNSUPPORTED;
    const int packetLength = raw[0];
    if (packetLength == 0 || packetLength > kMaxPagePacketLength || length < packetLength + kCounterBytes - 1) {
        return RAVO_E_TRANSFER;
    }
    std::memcpy(out + packetLength - 1, raw + kPageBytes, kCounterBytes);
    return RAVO_OK;
}

}  // namespace
}  // namespace ravo

using namespace ravo;

int32_t RavoOpenFile(int32_t session, void *state, FileEntry *entry) {
    RavoFamilyProperties props{};
    PortRecord *record = nullptr;
    const int32_t ready = CheckFileOperation(session, state, kCheckRead, props, record);
    if (ready != RAVO_OK) return ready;
    if (!ValidEntryName(entry)) return RAVO_E_NAME;
    if (ExtensionOf(entry->extension) > kCounterExtension) return RAVO_E_NAME;
    if (!KindServed(entry->extension, props.memoryType)) return RAVO_E_FAMILY;

    const int32_t h = FreeHandle(session, state);
    if (h < 0) return h;
    FileHandle &file = record->fileHandles[h];
    const int32_t r = FindInCurrentDirectory(session, state, entry->name, ExtensionOf(entry->extension), file);
    if (r < 0) {
        Release(file);
        return r;
    }
    file.openedForRead = 1;
    BindToPathDevice(*record, h);
    return h;
}

int32_t RavoReadFile(int32_t session, void *state, int16_t file, uint8_t *buffer, int16_t length) {
    RavoFamilyProperties props{};
    PortRecord *record = nullptr;
    const int32_t ready = CheckFileOperation(session, state, kCheckRead, props, record);
    if (ready != RAVO_OK) return ready;
    if (!IsApplicationHandle(file)) return RAVO_E_FILE_HANDLE;
    const FileHandle &open = record->fileHandles[file];
    if (!InUse(open)) return RAVO_E_BLOCK;
    if (open.openedForRead == 0) return RAVO_E_NOT_SERVED;
    const int32_t device = CheckRecordDevice(session, state, *record, file);
    if (device != RAVO_OK) return device;
    if (buffer == nullptr && length != kChainNoStore) return RAVO_E_TRANSFER;

    if (open.extension == kAddFileExtension && open.pageCount == 0) {
        return ReadRawChain(session, state, open.startPage, props.maxPage, buffer, length);
    }
    if (open.extension == kCounterExtension) {
        const int32_t r = ReadCounterFile(session, state, open.startPage, buffer, length);
        if (r < 0) return r;
    }
    uint8_t scratch[kBitmapBytes] = {0};
    return ReadWholeChain(session, state, buffer, open.startPage, length, scratch, false, open.pageCount);
}

int32_t RavoCloseFile(int32_t session, void *state, int16_t file) {
    PortRecord *record = ValidPortRecord(session, state);
    if (record == nullptr) return RAVO_E_SESSION;
    if (!IsApplicationHandle(file) || !InUse(record->fileHandles[file])) return RAVO_E_FILE_HANDLE;
    Release(record->fileHandles[file]);
    return RAVO_OK;
}
