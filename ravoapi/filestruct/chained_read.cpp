#include "filestruct/chained_read.h"

#include <cstring>

#include "dispatch/current_device.h"
#include "dispatch/job_area.h"
#include "dispatch/memory_types.h"
#include "dispatch/port_records.h"
#include "filestruct/cached_packets.h"
#include "filestruct/page_bitmap.h"
#include "ravoapi.h"

namespace ravo {

namespace {

constexpr uint8_t kPageTries = 3;
// The count of visited pages starts anew with each call, so this bound is what ends a looping
// chain whose reads also keep failing: 769 repeats.
constexpr int kMaxRepeats = 3 * 256 + 1;

// What continueRead tells the packet read of a page that follows the one
// before it: how many pages the chain still has from this one on, as far as
// its entry tells (at least this one).
uint8_t PagesExpectedFrom(uint8_t pageCount, int visited) {
    const int left = pageCount - visited;
    return static_cast<uint8_t>(left > 1 ? left : 1);
}

bool FreesPage(int32_t handle, void *buffer, uint8_t memoryType, uint8_t page, bool dropJob) {
    if (IsReusableMemory(memoryType)) return true;
    if (!dropJob) return false;
    const JobArea *job = ActiveJob(handle, buffer);
    return job != nullptr && PendingUnmarked(job->jobPages[page], kPacketPending);
}

}  // namespace

int32_t ChainedRead(int32_t handle, void *buffer, uint8_t *out, uint8_t first, int16_t restart, int16_t length,
                    uint8_t *bitmap, bool dropJob, uint8_t pageCount) {
    PortRecord *record = buffer != nullptr ? FindPortRecord(handle, buffer) : nullptr;
    if (record == nullptr) return RAVO_E_SESSION;
    RavoFamilyProperties props{};
    // Within one read this fails only when the session went away meanwhile.
    if (!ReadFamilyProperties(handle, buffer, props)) return RAVO_E_SESSION;
    if (restart) {
        Store16(record->chainBytes, 0);
        record->chainPage = first;
        record->pageRetries = kPageTries;
    }
    // The device's output goes on with the next page only after a page the
    // device itself sent in this call: a page from the cache or the job
    // leaves the bus where another read, maybe of another device, left it.
    bool previousFromDevice = false;
    for (int visited = 0; visited <= props.maxPage; ++visited) {
        if (record->chainPage > props.maxPage) return RAVO_E_UNSUPPORTED;
        uint8_t data[kMaxPagePacketLength];
        uint8_t page = record->chainPage;
        record->continueRead = previousFromDevice ? PagesExpectedFrom(pageCount, visited) : 0;
        const int32_t r = CachedPacketRead(handle, buffer, data, kDataPacket, page, &previousFromDevice);
        record->continueRead = 0;
        if (r == RAVO_E_PORT || r == RAVO_E_PACKET || r == RAVO_E_SESSION) return r;
        if (r <= 0) {
            if (record->pageRetries <= 1) {
                record->pageRetries = 0;
                return RAVO_E_UNSUPPORTED;
            }
            --record->pageRetries;
            return RAVO_E_FAMILY;
        }
        record->pageRetries = kPageTries;
        const uint16_t done = Load16(record->chainBytes);
        const int content = r - 1;
        if (length != kChainNoStore) {
            if (length < done + content) return RAVO_E_TRANSFER;
            std::memcpy(out + done, data, static_cast<size_t>(content));
        }
        Store16(record->chainBytes, static_cast<uint16_t>(done + content));
        if (FreesPage(handle, buffer, props.memoryType, page, dropJob)) MarkPage(handle, buffer, page, kMarkFree, bitmap);
        const uint8_t next = data[r - 1];
        if (next == 0) return Load16(record->chainBytes);
        record->chainPage = next;
    }
    return RAVO_E_UNSUPPORTED;
}

int32_t ReadWholeChain(int32_t handle, void *buffer, uint8_t *out, uint8_t first, int16_t length,
                       uint8_t *bitmap, bool dropJob, uint8_t pageCount) {
    int32_t r = ChainedRead(handle, buffer, out, first, kChainRestart, length, bitmap, dropJob, pageCount);
    for (int repeat = 0; r == RAVO_E_FAMILY && repeat < kMaxRepeats; ++repeat) {
        r = ChainedRead(handle, buffer, out, first, kChainContinue, length, bitmap, dropJob, pageCount);
    }
    return r == RAVO_E_FAMILY ? RAVO_E_UNSUPPORTED : r;
}

}  // namespace ravo
