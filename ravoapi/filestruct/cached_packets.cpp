#include "filestruct/cached_packets.h"

#include <cstring>

#include "dispatch/port_records.h"
#include "filestruct/device_identity.h"
#include "filestruct/page_cache.h"
#include "ravoapi.h"

namespace ravo {

namespace {

constexpr int kRedirectionHops = 257;  // more hops than pages: the chain does not end
constexpr int kReadTries = 4;
constexpr int kWriteTries = 6;
constexpr int kRawReadTries = 4;
constexpr uint8_t kRedirectionEntry = kCacheRedirection | 1;
constexpr uint8_t kPendingPacket = 1;
constexpr uint8_t kPendingPage = 4;  // an add-file page that termination turns into a packet

// The packets the job will leave on a page: one written in the job, or the
// 29-byte packet that the termination of an add-file makes of a page.
bool PacketInJob(const JobPageRecord &record) {
    return record.status == kPendingPacket || record.status == kPendingPage;
}

// The job image that answers for this page, or null.
JobArea *ActiveJob(int32_t handle, void *buffer) {
    const StateBuffer *header = BufferHeaderOf(handle, buffer);
    if (header == nullptr || header->jobActive != 1) return nullptr;
    return JobAreaOf(handle, buffer);
}

int32_t MapReadFailure(int32_t result) {
    switch (result) {
        case RAVO_E_SESSION: return RAVO_E_SESSION;
        case RAVO_E_CHECK: return RAVO_E_PORT;
        case RAVO_E_TRANSFER:
        case RAVO_E_TOO_LONG:
        case RAVO_E_REDIRECTED: return RAVO_E_UNSUPPORTED;
        default: return RAVO_E_PACKET;
    }
}

// One device read of a page that the cache did not hold: stores what it
// read. Returns the length, or a negative network result; a redirection
// comes back as kRedirected with the replacing page in next.
constexpr int32_t kRedirected = 1000;

int32_t ReadFromDevice(int32_t handle, void *buffer, const uint8_t rom[8], uint8_t statusBit, uint8_t page,
                       uint8_t *data, uint8_t &next) {
    uint8_t block[kRawPageBufferSize + 7] = {0};
    if (statusBit == kStatusMemoryPage) {
        const int32_t r = RavoExtendedReadPage(handle, buffer, page, block, 1);
        if (r < 0) return r;
        if (r > kMaxPacketLength) return RAVO_E_TRANSFER;
        std::memcpy(data, block, static_cast<size_t>(r));
        CacheStore(handle, rom, page, block, static_cast<uint8_t>(r | kCacheStatusPage));
        return r;
    }
    const int32_t r = RavoReadPacket(handle, buffer, page, block, kMaxPacketLength);
    if (r == RAVO_E_REDIRECTED) {
        CacheStore(handle, rom, page, block, kRedirectionEntry);
        next = block[0];
        return kRedirected;
    }
    if (r < 0) return r;
    if (r > kMaxPacketLength) return RAVO_E_TOO_LONG;
    std::memcpy(data, block, static_cast<size_t>(r));
    CacheStore(handle, rom, page, block, static_cast<uint8_t>(r));
    return r;
}

}  // namespace

int32_t CachedPacketRead(int32_t handle, void *buffer, uint8_t *data, uint8_t statusBit, uint8_t &page,
                         bool *fromDevice) {
    if (fromDevice != nullptr) *fromDevice = false;
    if (buffer == nullptr || FindPortRecord(handle, buffer) == nullptr) return RAVO_E_SESSION;
    uint8_t rom[8];
    if (!FetchCurrentRom(handle, buffer, rom)) return RAVO_E_FAMILY;
    JobArea *job = statusBit == kDataPacket ? ActiveJob(handle, buffer) : nullptr;

    for (int hop = 0; hop < kRedirectionHops; ++hop) {
        if (job != nullptr && PacketInJob(job->jobPages[page])) {
            const JobPageRecord &record = job->jobPages[page];
            if (record.length > kMaxPacketLength) return RAVO_E_UNSUPPORTED;
            std::memcpy(data, record.image, record.length);
            return record.length;
        }
        uint8_t cached[kMaxPacketLength];
        uint8_t flags = 0;
        if (CacheLookup(handle, rom, page, statusBit, CacheMode::Fetch, cached, &flags) != kCacheMiss) {
            if (flags & kCacheRedirection) {
                page = cached[0];
                continue;
            }
            const int length = flags & kCacheLengthMask;
            std::memcpy(data, cached, static_cast<size_t>(length));
            return length;
        }
        uint8_t next = 0;
        const int32_t r = ReadFromDevice(handle, buffer, rom, statusBit, page, data, next);
        if (r == kRedirected) {
            page = next;
            continue;
        }
        if (r < 0) return MapReadFailure(r);
        if (fromDevice != nullptr) *fromDevice = true;
        return r;
    }
    return RAVO_E_UNSUPPORTED;
}

int32_t CachedPacketWrite(int32_t handle, void *buffer, const uint8_t *data, uint8_t page, int16_t length) {
    if (length < 0 || length > kMaxPacketLength) return RAVO_E_PROGRAM;
    if (buffer == nullptr || FindPortRecord(handle, buffer) == nullptr) return RAVO_E_SESSION;
    uint8_t rom[8];
    if (!FetchCurrentRom(handle, buffer, rom)) return RAVO_E_FAMILY;

    if (JobArea *job = ActiveJob(handle, buffer)) {
        JobPageRecord &record = job->jobPages[page];
        record.status = kPendingPacket;
        record.length = static_cast<uint8_t>(length);
        std::memcpy(record.image, data, static_cast<size_t>(length));
        CacheDropEntry(rom, page, kDataPacket);
        return RAVO_OK;
    }

    const int32_t r = RavoWritePacket(handle, buffer, page, data, length);
    if (r == length) {
        CacheStore(handle, rom, page, data, static_cast<uint8_t>(length));
        return RAVO_OK;
    }
    // What the page now holds is unknown: let the next read ask the device.
    CacheDropEntry(rom, page, kDataPacket);
    switch (r) {
        case RAVO_E_SESSION: return RAVO_E_SESSION;
        // A copy the device did not confirm may have landed in part (power
        // lost while copying): the page then fails its check and, for the
        // root, takes the whole structure with it. Writing the page again
        // repairs it, so such a write may be repeated like a failed transfer.
        case RAVO_E_CHECK:
        case RAVO_E_TRANSFER: return RAVO_E_PROGRAM;
        default: return RAVO_E_PACKET;
    }
}

int32_t RawPageRead(int32_t handle, void *buffer, uint8_t *data, uint8_t page) {
    if (BufferHeaderOf(handle, buffer) == nullptr) return RAVO_E_SESSION;
    if (JobArea *job = ActiveJob(handle, buffer)) {
        const JobPageRecord &record = job->jobPages[page];
        if (record.status != 0) {
            // A page the termination of an add-file turns into a packet
            // shows its length byte, as it will once programmed: the page is
            // no longer an open add-file page. The check code is made when
            // the job runs.
            data[0] = record.status == kPendingPage ? record.length : 0xFF;
            std::memcpy(data + 1, record.image, sizeof record.image);
            data[30] = 0xFF;
            data[31] = 0xFF;
            return 32;
        }
    }
    uint8_t block[kRawPageBufferSize + 7] = {0};
    int32_t r = RAVO_E_TRANSFER;
    for (int call = 0; call < kRawReadTries && r == RAVO_E_TRANSFER; ++call) {
        r = RavoExtendedReadPage(handle, buffer, page, block, 0);
    }
    if (r > 0) {
        if (r >= kRawPageBufferSize) return RAVO_E_PACKET;
        std::memcpy(data, block, static_cast<size_t>(r) + 1);
        return r;
    }
    switch (r) {
        case RAVO_E_SESSION: return RAVO_E_SESSION;
        case RAVO_E_NOT_SERVED: return RAVO_E_FAMILY;
        case RAVO_E_CHECK: return RAVO_E_PORT;
        case RAVO_E_TRANSFER: return RAVO_E_UNSUPPORTED;
        default: return RAVO_E_PACKET;
    }
}

int32_t ReadPacketRetrying(int32_t handle, void *buffer, uint8_t *data, uint8_t statusBit, uint8_t &page) {
    int32_t r = RAVO_E_UNSUPPORTED;
    for (int call = 0; call < kReadTries && r == RAVO_E_UNSUPPORTED; ++call) {
        uint8_t tried = page;
        r = CachedPacketRead(handle, buffer, data, statusBit, tried);
        if (r >= 0) page = tried;
    }
    return r;
}

int32_t WritePacketRetrying(int32_t handle, void *buffer, const uint8_t *data, uint8_t page, int16_t length) {
    int32_t r = RAVO_E_PROGRAM;
    for (int call = 0; call < kWriteTries && r == RAVO_E_PROGRAM; ++call) {
        r = CachedPacketWrite(handle, buffer, data, page, length);
    }
    return r;
}

}  // namespace ravo
