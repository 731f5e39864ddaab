#include "filestruct/cached_packets.h"

#include <cstring>

#include "dispatch/current_device.h"
#include "dispatch/job_area.h"
#include "dispatch/port_records.h"
#include "filestruct/file_kinds.h"
#include "filestruct/page_cache.h"
#include "ravoapi.h"

namespace ravo {

namespace {

constexpr int kRedirectionHops = 257;  // more hops than pages: the chain does not end
constexpr int kReadTries = 4;
constexpr int kWriteTries = 6;
constexpr int kRawReadTries = 4;
constexpr uint8_t kRedirectionFlags = kCacheRedirection | 1;  // the replacing page, one byte

// The packet the job will leave on a page: one written in the job, or the
// one that the termination of an add-file makes of the page.
bool PacketInJob(const JobPageRecord &record) {
    return PendingUnmarked(record, kPacketPending) || PendingUnmarked(record, kTerminationPending);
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

int32_t ReadFromDevice(int32_t handle, void *buffer, const uint8_t rom[kRomBytes], uint8_t statusBit, uint8_t page,
                       uint8_t *data, uint8_t &next) {
    uint8_t block[kPageReadBufferBytes + 7] = {0};
    if (statusBit == kStatusMemoryPage) {
        const int32_t r = RavoExtendedReadPage(handle, buffer, page, block, kStatusMemory);
        if (r < 0) return r;
        if (r > kMaxPagePacketLength) return RAVO_E_TRANSFER;
        std::memcpy(data, block, static_cast<size_t>(r));
        CacheStore(handle, rom, page, block, static_cast<uint8_t>(r | kStatusMemoryPage));
        return r;
    }
    const int32_t r = RavoReadPacket(handle, buffer, page, block, kMaxPagePacketLength);
    if (r == RAVO_E_REDIRECTED) {
        CacheStore(handle, rom, page, block, kRedirectionFlags);
        next = block[0];
        return kRedirected;
    }
    if (r < 0) return r;
    if (r > kMaxPagePacketLength) return RAVO_E_TOO_LONG;
    std::memcpy(data, block, static_cast<size_t>(r));
    CacheStore(handle, rom, page, block, static_cast<uint8_t>(r));
    return r;
}

// Reads a packet as CachedPacketRead does, through the images of job when
// it is not null. The first read of a page that the job holds nothing for is
// noted in the job, on the page read after redirections: the page whose
// packet a change made from it replaces.
int32_t ReadPacketThrough(int32_t handle, void *buffer, JobArea *job, uint8_t *data, uint8_t statusBit, uint8_t &page,
                          bool *fromDevice) {
    if (fromDevice != nullptr) *fromDevice = false;
    if (buffer == nullptr || FindPortRecord(handle, buffer) == nullptr) return RAVO_E_SESSION;
    uint8_t rom[kRomBytes];
    if (!ReadCurrentRom(handle, buffer, rom)) return RAVO_E_FAMILY;
    auto noteRead = [&](int32_t length) {
        if (job != nullptr) NoteRead(job->jobPages[page], data, length);
        return length;
    };

    for (int hop = 0; hop < kRedirectionHops; ++hop) {
        if (job != nullptr && PacketInJob(job->jobPages[page])) {
            const JobPageRecord &record = job->jobPages[page];
            if (record.length > kMaxPagePacketLength) return RAVO_E_UNSUPPORTED;
            std::memcpy(data, record.image, record.length);
            return record.length;
        }
        // A run that stopped early may have moved the page's packet before
        // its redirection byte was programmed: the job knows where it went.
        if (job != nullptr && PendingUnmarked(job->jobPages[page], kRedirectionPending)) {
            page = job->jobPages[page].image[0];
            continue;
        }
        uint8_t cached[kMaxPagePacketLength];
        uint8_t flags = 0;
        if (CacheLookup(handle, rom, page, statusBit, CacheMode::Fetch, cached, &flags) != kCacheMiss) {
            if (flags & kCacheRedirection) {
                page = cached[0];
                continue;
            }
            const int length = flags & kCacheLengthMask;
            std::memcpy(data, cached, static_cast<size_t>(length));
            return noteRead(length);
        }
        uint8_t next = 0;
        const int32_t r = ReadFromDevice(handle, buffer, rom, statusBit, page, data, next);
        if (r == kRedirected) {
            page = next;
            continue;
        }
        if (r < 0) return MapReadFailure(r);
        if (fromDevice != nullptr) *fromDevice = true;
        return noteRead(r);
    }
    return RAVO_E_UNSUPPORTED;
}

}  // namespace

int32_t CachedPacketRead(int32_t handle, void *buffer, uint8_t *data, uint8_t statusBit, uint8_t &page,
                         bool *fromDevice) {
    JobArea *job = statusBit == kDataPacket ? ActiveJob(handle, buffer) : nullptr;
    return ReadPacketThrough(handle, buffer, job, data, statusBit, page, fromDevice);
}

int32_t DevicePacketRead(int32_t handle, void *buffer, uint8_t *data, uint8_t page) {
    int32_t r = RAVO_E_UNSUPPORTED;
    for (int call = 0; call < kReadTries && r == RAVO_E_UNSUPPORTED; ++call) {
        uint8_t tried = page;
        r = ReadPacketThrough(handle, buffer, nullptr, data, kDataPacket, tried, nullptr);
    }
    return r;
}

int32_t CachedPacketWrite(int32_t handle, void *buffer, const uint8_t *data, uint8_t page, int16_t length) {
    if (length < 0 || length > kMaxPagePacketLength) return RAVO_E_PROGRAM;
    if (buffer == nullptr || FindPortRecord(handle, buffer) == nullptr) return RAVO_E_SESSION;
    uint8_t rom[kRomBytes];
    if (!ReadCurrentRom(handle, buffer, rom)) return RAVO_E_FAMILY;

    if (JobArea *job = ActiveJob(handle, buffer)) {
        SetPendingPacket(job->jobPages[page], data, length);
        CacheDrop(rom, page, kDataPacket);
        return RAVO_OK;
    }

    const int32_t r = RavoWritePacket(handle, buffer, page, data, length);
    if (r == length) {
        CacheStore(handle, rom, page, data, static_cast<uint8_t>(length));
        return RAVO_OK;
    }
    // What the page now holds is unknown: let the next read ask the device.
    CacheDrop(rom, page, kDataPacket);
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
        if (HoldsAnything(record)) {
            // As the page will read once programmed raw: bytes 1 to 29 the
            // image. A page that the termination of an add-file turns into a
            // packet shows its length byte too: it is no longer an open
            // add-file page. Its check code is made when the job runs.
            data[0] = PendingUnmarked(record, kTerminationPending) ? record.length : kErased;
            std::memcpy(data + 1, record.image, sizeof record.image);
            std::memset(data + 1 + sizeof record.image, kErased, kCrc16Bytes);
            return kPageBytes;
        }
    }
    uint8_t block[kPageReadBufferBytes + 7] = {0};
    const int32_t r = DevicePageRead(handle, buffer, page, block);
    if (r <= 0) return PageReadFailure(r);
    if (r >= kPageReadBufferBytes) return RAVO_E_PACKET;
    std::memcpy(data, block, static_cast<size_t>(r) + 1);
    return r;
}

int32_t DevicePageRead(int32_t handle, void *buffer, uint8_t page, uint8_t *out) {
    int32_t r = RAVO_E_TRANSFER;
    for (int call = 0; call < kRawReadTries && r == RAVO_E_TRANSFER; ++call) {
        r = RavoExtendedReadPage(handle, buffer, page, out, kDataMemory);
    }
    return r;
}

int32_t PageReadFailure(int32_t answer) {
    switch (answer) {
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
