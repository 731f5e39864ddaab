#include "jobs/job_pages.h"

#include <cstring>

#include "dispatch/bit_array.h"
#include "dispatch/port_records.h"
#include "filestruct/cached_packets.h"
#include "ravoapi.h"

namespace ravo {
namespace {

// Takes page bytes 0 to 29 as the record's starting point, nothing changed
// yet. From now on its change mask, not a read fingerprint, says what the job
// read: the image where the mask is clear, erased bytes where it is set.
void LoadPage(JobPageRecord &record, const uint8_t *pageBytes) {
    ClearReadMark(record);
    record.length = pageBytes[0];
    std::memcpy(record.image, pageBytes + 1, kJobImageBytes);
    std::memset(record.changeMask, 0, sizeof record.changeMask);
}

}  // namespace

int32_t JobSetByte(int32_t handle, void *buffer, uint8_t page, int index, uint8_t value, int16_t andFlag) {
    if (BufferHeaderOf(handle, buffer) == nullptr) return RAVO_E_SESSION;
    JobArea *job = ActiveJob(handle, buffer);
    if (job == nullptr) return RAVO_E_NO_JOB;
    if (index < 0 || index > kAddFileLinkByte) return RAVO_E_JOB;

    JobPageRecord &record = job->jobPages[page];
    if (PendingOf(record) == kNothingPending) {
        uint8_t bytes[kPageReadBufferBytes];
        if (DevicePageRead(handle, buffer, page, bytes) < kPageBytes) return RAVO_E_PORT;
        LoadPage(record, bytes);
    }
    if (PendingOf(record) != kBytesPending && PendingOf(record) != kTerminationPending) {
        SetPending(record, kBytesPending);
    }

    SetBit(record.changeMask, index);
    if (andFlag != kJobSetValue) SetBit(record.changeMask, kAndWrittenBit);
    uint8_t &slot = index == 0 ? record.length : record.image[index - 1];
    slot = andFlag == kJobSetValue ? value : static_cast<uint8_t>(slot & value);
    return 1;
}

int32_t JobTerminatePage(int32_t handle, void *buffer, uint8_t page, const uint8_t *pageBytes) {
    JobArea *job = JobAreaOf(handle, buffer);
    if (job == nullptr) return RAVO_E_JOB;
    JobPageRecord &record = job->jobPages[page];
    const uint8_t pending = PendingOf(record);
    if (pending == kNothingPending) LoadPage(record, pageBytes);
    else if (pending != kBytesPending && pending != kTerminationPending) return 0;
    record.length = kJobImageBytes;
    SetPending(record, kTerminationPending);
    return 1;
}

}  // namespace ravo
