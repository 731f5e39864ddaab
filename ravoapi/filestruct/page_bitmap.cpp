#include "filestruct/page_bitmap.h"

#include <cstring>

#include "dispatch/current_device.h"
#include "dispatch/eprom_status.h"
#include "dispatch/job_area.h"
#include "dispatch/memory_types.h"
#include "dispatch/port_records.h"
#include "filestruct/cached_packets.h"
#include "filestruct/directory.h"
#include "ravoapi.h"

namespace ravo {

namespace {

constexpr int kLastTwoPageBitmapMin = 225;  // maxPage from which the bitmap file takes two pages

int BitmapBytes(uint8_t maxPage) { return maxPage / 8 + 1; }

bool Usable(int32_t handle, void *buffer) {
    return buffer != nullptr && FindPortRecord(handle, buffer) != nullptr;
}

// Reads the root packet and checks its header; length or failure code.
int32_t ReadRoot(int32_t handle, void *buffer, uint8_t root[kMaxPagePacketLength]) {
    uint8_t page = 0;
    const int32_t length = ReadPacketRetrying(handle, buffer, root, kDataPacket, page);
    if (length < 0) return length;
    if (length < kFirstPacketMin || !HasDirectoryMark(root)) return RAVO_E_UNSUPPORTED;
    return length;
}

// A data page of the bitmap file named by the root: never page 0, never
// beyond the device.
bool ValidBitmapPage(uint8_t page, uint8_t maxPage) { return page != 0 && page <= maxPage; }

int32_t ReadBitmapFile(int32_t handle, void *buffer, const uint8_t root[kMaxPagePacketLength], uint8_t maxPage,
                       uint8_t copy[kBitmapBytes]) {
    const int bytes = BitmapBytes(maxPage);
    uint8_t page = root[kRootBitmapFilePage];
    if (!ValidBitmapPage(page, maxPage)) return RAVO_E_UNSUPPORTED;
    uint8_t data[kMaxPagePacketLength];
    const int32_t length = ReadPacketRetrying(handle, buffer, data, kDataPacket, page);
    if (length < 0) return length;
    const bool twoPages = maxPage >= kLastTwoPageBitmapMin;
    if (length < 1) return RAVO_E_UNSUPPORTED;
    const uint8_t next = data[length - 1];
    if (twoPages ? (length != kMaxPagePacketLength || next == 0) : (length != bytes + 1 || next != 0)) {
        return RAVO_E_UNSUPPORTED;
    }
    std::memcpy(copy, data, static_cast<size_t>(length - 1));
    if (next == 0) return RAVO_OK;

    page = next;
    const int32_t second = ReadPacketRetrying(handle, buffer, data, kDataPacket, page);
    if (second < 0) return second;
    if (second - 1 + kContentPerPage != bytes) return RAVO_E_UNSUPPORTED;
    std::memcpy(copy + kContentPerPage, data, static_cast<size_t>(second - 1));
    return RAVO_OK;
}

// Types 2 and 4: the used marks of pages 0 to 3 in the high nibble of status
// byte 0, a programmed (0) bit meaning used.
int32_t ReadSmallEpromBitmap(int32_t handle, void *buffer, uint8_t copy[kBitmapBytes]) {
    if (const JobArea *job = ActiveJob(handle, buffer)) {
        copy[0] = job->jobBitmap[0];
        return RAVO_OK;
    }
    uint8_t status[kMaxPagePacketLength];
    uint8_t page = 0;
    const int32_t r = ReadPacketRetrying(handle, buffer, status, kStatusMemoryPage, page);
    if (r != kStatusPageBytes) return r < 0 ? r : RAVO_E_UNSUPPORTED;
    copy[0] = SmallStatusUsedMarks(status[0]);
    return RAVO_OK;
}

// Type 3: the complemented bitmap in status pages from bitmapPage on.
int32_t ReadStatusBitmap(int32_t handle, void *buffer, const RavoFamilyProperties &props,
                         uint8_t copy[kBitmapBytes]) {
    const int bytes = BitmapBytes(props.maxPage);
    if (const JobArea *job = ActiveJob(handle, buffer)) {
        std::memcpy(copy, job->jobBitmap, static_cast<size_t>(bytes));
        return RAVO_OK;
    }
    const int statusPages = (bytes + kStatusPageBytes - 1) / kStatusPageBytes;
    for (int i = 0; i < statusPages; ++i) {
        uint8_t status[kMaxPagePacketLength];
        uint8_t page = static_cast<uint8_t>(props.bitmapPage + i);
        const int32_t r = ReadPacketRetrying(handle, buffer, status, kStatusMemoryPage, page);
        if (r != kStatusPageBytes) return r < 0 ? r : RAVO_E_UNSUPPORTED;
        for (int k = 0; k < kStatusPageBytes && kStatusPageBytes * i + k < bytes; ++k) {
            copy[kStatusPageBytes * i + k] = static_cast<uint8_t>(~status[k]);
        }
    }
    return RAVO_OK;
}

int32_t WriteBitmapFile(int32_t handle, void *buffer, uint8_t page, uint8_t maxPage,
                        const uint8_t copy[kBitmapBytes]) {
    const int bytes = BitmapBytes(maxPage);
    if (!ValidBitmapPage(page, maxPage)) return RAVO_E_UNSUPPORTED;
    uint8_t packet[kMaxPagePacketLength + 1] = {0};
    if (maxPage < kLastTwoPageBitmapMin) {
        std::memcpy(packet, copy, static_cast<size_t>(bytes));
        packet[bytes] = 0;
        return WritePacketRetrying(handle, buffer, packet, page, static_cast<int16_t>(bytes + 1));
    }
    uint8_t read = page;
    const int32_t length = ReadPacketRetrying(handle, buffer, packet, kDataPacket, read);
    if (length < 0) return length;
    if (length != kMaxPagePacketLength) return RAVO_E_UNSUPPORTED;
    const uint8_t next = packet[kMaxPagePacketLength - 1];
    if (!ValidBitmapPage(next, maxPage) || next == page) return RAVO_E_UNSUPPORTED;
    if (std::memcmp(packet, copy, kContentPerPage) != 0) {
        std::memcpy(packet, copy, kContentPerPage);
        const int32_t r = WritePacketRetrying(handle, buffer, packet, page, kMaxPagePacketLength);
        if (r != RAVO_OK) return r;
    }
    const int rest = bytes - kContentPerPage;
    std::memcpy(packet, copy + kContentPerPage, static_cast<size_t>(rest));
    packet[rest] = 0;
    return WritePacketRetrying(handle, buffer, packet, next, static_cast<int16_t>(rest + 1));
}

int32_t WriteJobBitmap(int32_t handle, void *buffer, uint8_t maxPage, const uint8_t copy[kBitmapBytes]) {
    JobArea *job = ActiveJob(handle, buffer);
    if (job == nullptr) return RAVO_E_NO_JOB;
    const int bytes = BitmapBytes(maxPage);
    std::memcpy(job->jobBitmap, copy, static_cast<size_t>(bytes));
    for (int page = 0; page < 8 * bytes; ++page) {
        if (!TestBit(copy, page)) DropPending(job->jobPages[page]);
    }
    return RAVO_OK;
}

}  // namespace

int32_t ReadBitmap(int32_t handle, void *buffer, uint8_t copy[kBitmapBytes]) {
    if (!Usable(handle, buffer)) return RAVO_E_SESSION;
    RavoFamilyProperties props{};
    if (!ReadFamilyProperties(handle, buffer, props)) return RAVO_E_FAMILY;
    if (HasSmallStatus(props.memoryType)) {
        std::memset(copy, 0, kBitmapBytes);
        return ReadSmallEpromBitmap(handle, buffer, copy);
    }
    if (props.memoryType == kEpromPagedStatus) {
        std::memset(copy, 0, kBitmapBytes);
        return ReadStatusBitmap(handle, buffer, props, copy);
    }
    if (!IsWritableMemory(props.memoryType)) return RAVO_E_FAMILY;

    uint8_t root[kMaxPagePacketLength];
    const int32_t length = ReadRoot(handle, buffer, root);
    if (length < 0) return length;
    std::memset(copy, 0, kBitmapBytes);
    int32_t r = RAVO_OK;
    if (root[kRootBitmapFlags] & kHeaderBitmapFlag) {
        if (props.maxPage > kMaxHeaderBitmapPage) return RAVO_E_UNSUPPORTED;
        std::memcpy(copy, root + kHeaderBitmap, static_cast<size_t>(BitmapBytes(props.maxPage)));
    } else {
        r = ReadBitmapFile(handle, buffer, root, props.maxPage, copy);
    }
    // The root is always in use, whatever a damaged bitmap says: no content
    // may ever be written over it.
    copy[0] |= 1;
    return r;
}

int32_t WriteBitmap(int32_t handle, void *buffer, const uint8_t copy[kBitmapBytes]) {
    if (!Usable(handle, buffer)) return RAVO_E_SESSION;
    RavoFamilyProperties props{};
    if (!ReadFamilyProperties(handle, buffer, props)) return RAVO_E_FAMILY;
    if (!IsReusableMemory(props.memoryType)) return WriteJobBitmap(handle, buffer, props.maxPage, copy);

    uint8_t root[kMaxPagePacketLength];
    const int32_t length = ReadRoot(handle, buffer, root);
    if (length < 0) return length;
    if (!(root[kRootBitmapFlags] & kHeaderBitmapFlag))
        return WriteBitmapFile(handle, buffer, root[kRootBitmapFilePage], props.maxPage, copy);
    if (props.maxPage > kMaxHeaderBitmapPage) return RAVO_E_UNSUPPORTED;
    const int bytes = BitmapBytes(props.maxPage);
    std::memset(root + kHeaderBitmap, 0, kHeaderBitmapBytes);
    std::memcpy(root + kHeaderBitmap, copy, static_cast<size_t>(bytes < kHeaderBitmapBytes ? bytes : kHeaderBitmapBytes));
    return WritePacketRetrying(handle, buffer, root, 0, static_cast<int16_t>(length));
}

int32_t MarkPage(int32_t handle, void *buffer, int16_t page, int16_t set, uint8_t copy[kBitmapBytes]) {
    if (!Usable(handle, buffer)) return RAVO_E_SESSION;
    RavoFamilyProperties props{};
    if (!ReadFamilyProperties(handle, buffer, props)) return RAVO_E_FAMILY;
    if (page < 0 || page > props.maxPage) return 0;
    if (set) {
        SetBit(copy, page);
        return RAVO_OK;
    }
    if (IsEpromMemory(props.memoryType)) {
        JobArea *job = ActiveJob(handle, buffer);
        if (job == nullptr || !PendingUnmarked(job->jobPages[page], kPacketPending)) return RAVO_OK;
        DropPending(job->jobPages[page]);
    }
    ClearBit(copy, page);
    return RAVO_OK;
}

int32_t FreeBytes(int32_t handle, void *buffer, const uint8_t copy[kBitmapBytes]) {
    if (!Usable(handle, buffer)) return RAVO_E_SESSION;
    RavoFamilyProperties props{};
    if (!ReadFamilyProperties(handle, buffer, props)) return RAVO_E_FAMILY;
    int32_t free = 0;
    for (int page = 0; page <= props.maxPage; ++page) {
        if (!TestBit(copy, page)) ++free;
    }
    return kContentPerPage * free;
}

int32_t FirstFreePages(const uint8_t copy[kBitmapBytes], uint8_t &first, uint8_t &second, uint8_t maxPage) {
    bool found = false;
    for (int page = 0; page <= maxPage; ++page) {
        if (TestBit(copy, page)) continue;
        if (!found) {
            first = static_cast<uint8_t>(page);
            found = true;
        } else {
            second = static_cast<uint8_t>(page);
            break;
        }
    }
    return found ? 0 : 1;
}

}  // namespace ravo
