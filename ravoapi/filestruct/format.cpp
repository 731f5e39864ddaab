// RavoFormat: laying down an empty root directory and page bitmap. Small
// devices keep the bitmap in the root header; larger ones in a bitmap file
// (one or two data pages), EPROM devices in status memory. While the bitmap
// file is written, page 0 holds an empty packet, so an interrupted format
// leaves an unformatted device rather than a half-formatted one.
#include <cstring>

#include "dispatch/current_device.h"
#include "dispatch/device_check.h"
#include "dispatch/port_records.h"
#include "filestruct/cached_packets.h"
#include "filestruct/directory.h"
#include "filestruct/file_handles.h"
#include "filestruct/page_bitmap.h"
#include "ravoapi.h"

namespace ravo {
namespace {

constexpr int kRootLength = 8;
constexpr int kOnePageBitmapLimit = 224;  // maxPage from which the bitmap file takes two pages

int32_t WriteBitmapFile(int32_t handle, void *buffer, const RavoFamilyProperties &props, int pages) {
    const int bytes = (props.maxPage + 1) / 8;
    uint8_t copy[kBitmapBytes + 2] = {0};
    copy[0] = 1;
    for (int i = 0; i < pages; ++i) SetBit(copy, props.bitmapPage + i);
    if (pages == 1) {
        return WritePacketRetrying(handle, buffer, copy, props.bitmapPage, static_cast<int16_t>(bytes + 1));
    }
    // First page: 28 bitmap bytes and the link; second: the rest and link 0.
    uint8_t first[kMaxPagePacketLength];
    std::memcpy(first, copy, kContentPerPage);
    first[kContentPerPage] = static_cast<uint8_t>(props.bitmapPage + 1);
    const int32_t r = WritePacketRetrying(handle, buffer, first, props.bitmapPage, kMaxPagePacketLength);
    if (r != RAVO_OK) return r;
    uint8_t second[kMaxPagePacketLength] = {0};
    const int rest = bytes - kContentPerPage;
    std::memcpy(second, copy + kContentPerPage, static_cast<size_t>(rest));
    second[rest] = 0;
    return WritePacketRetrying(handle, buffer, second, static_cast<uint8_t>(props.bitmapPage + 1),
                               static_cast<int16_t>(rest + 1));
}

// EPROM: every page whose content is only pending in the job becomes free
// again; programmed pages stay used.
int32_t ResetEpromBitmap(int32_t handle, void *buffer) {
    uint8_t copy[kBitmapBytes];
    int32_t r = ReadBitmap(handle, buffer, copy);
    if (r < 0) return r;
    for (int16_t page = 0; page < kDevicePages; ++page) MarkPage(handle, buffer, page, kMarkFree, copy);
    MarkPage(handle, buffer, 0, kMarkUsed, copy);
    return WriteBitmap(handle, buffer, copy);
}

}  // namespace
}  // namespace ravo

using namespace ravo;

int32_t RavoFormat(int32_t session, void *state) {
    RavoFamilyProperties props{};
    PortRecord *record = nullptr;
    const int32_t ready = CheckFileOperation(session, state, kCheckWrite, props, record);
    if (ready != RAVO_OK) return ready;
    if (BufferHeaderOf(session, state) == nullptr) return RAVO_E_SESSION;
    record->dirDepth = 0;

    // Header with the bitmap in it (page 0 used), no entries, no continuation.
    uint8_t root[kRootLength] = {kDirectoryMark, 0x00, kHeaderBitmapFlag, 0x01, 0x00, 0x00, 0x00, 0x00};
    const bool dataPageBitmap = IsWritableMemory(props.memoryType);
    if (dataPageBitmap && props.maxPage <= kMaxHeaderBitmapPage) {
        return WritePacketRetrying(session, state, root, 0, kRootLength);
    }

    int pages = 0;
    if (dataPageBitmap) {
        pages = props.maxPage < kOnePageBitmapLimit ? 1 : 2;
        if (props.bitmapPage == 0 || props.bitmapPage + pages - 1 > props.maxPage) return RAVO_E_UNSUPPORTED;
    } else {
        const int bytes = (props.maxPage + 1 + 7) / 8;
        pages = (bytes + kStatusPageBytes - 1) / kStatusPageBytes;
    }
    root[kRootBitmapFlags] = 0;
    root[kHeaderBitmap] = 0;
    root[kRootBitmapFilePage] = props.bitmapPage;
    root[kRootBitmapFilePages] = static_cast<uint8_t>(pages);

    int32_t r = WritePacketRetrying(session, state, root, 0, 0);
    if (r != RAVO_OK) return r;
    r = dataPageBitmap ? WriteBitmapFile(session, state, props, pages) : ResetEpromBitmap(session, state);
    if (r != RAVO_OK) return r;
    return WritePacketRetrying(session, state, root, 0, kRootLength);
}
