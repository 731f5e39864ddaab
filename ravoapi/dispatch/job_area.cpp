/*
 * Tracks whether a program job is open, by a flag in the buffer header, and for which device, by
 * the number kept in the job area. Opening stores both; looking a job up for a device compares the
 * numbers and ends the job when they differ. Ending clears the flag alone, so the job area keeps
 * its bytes.
 */
#include "dispatch/job_area.h"

#include <cstring>

#include "dispatch/port_records.h"

namespace ravo {

void SetPendingPacket(JobPageRecord &page, const uint8_t *data, int length) {
    page.status = kPacketPending;
    page.length = static_cast<uint8_t>(length);
    std::memcpy(page.image, data, static_cast<size_t>(length));
}

JobArea *ActiveJob(int32_t handle, void *buffer) {
    // The buffer's magic is not tested here; FindPortRecord must have initialised a new buffer
    // before the flag means anything.
    const StateBuffer *header = BufferHeaderOf(handle, buffer);
    if (header == nullptr || header->jobActive != 1) return nullptr;
    return JobAreaOf(handle, buffer);
}

JobArea *JobForDevice(int32_t handle, void *buffer, const uint8_t rom[kRomBytes]) {
    JobArea *job = ActiveJob(handle, buffer);
    if (job == nullptr) return nullptr;
    if (std::memcmp(job->jobRom, rom, kRomBytes) == 0) return job;
    EndJob(handle, buffer);
    return nullptr;
}

void OpenJob(int32_t handle, void *buffer, const uint8_t rom[kRomBytes]) {
    StateBuffer *header = BufferHeaderOf(handle, buffer);
    JobArea *job = JobAreaOf(handle, buffer);
    if (header == nullptr || job == nullptr) return;
    std::memcpy(job->jobRom, rom, kRomBytes);
    header->jobActive = 1;
}

void EndJob(int32_t handle, void *buffer) {
    if (StateBuffer *header = BufferHeaderOf(handle, buffer)) header->jobActive = 0;
}

}  // namespace ravo
