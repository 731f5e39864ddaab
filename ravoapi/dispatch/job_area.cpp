#include "dispatch/job_area.h"

#include <cstring>

#include "dispatch/port_records.h"

namespace ravo {

void SetPendingPacket(JobPageRecord &page, const uint8_t *data, int length) {
    SetPending(page, kPacketPending);
    page.length = static_cast<uint8_t>(length);
    std::memcpy(page.image, data, static_cast<size_t>(length));
}

void ClearRecord(JobPageRecord &page) {
    page.status = kNothingPending;
    std::memset(page.image, 0xFF, sizeof page.image);
}

uint32_t PacketFingerprint(const uint8_t *data, int length) {
    constexpr uint32_t kPolynomial = 0xEDB88320u;  // CRC-32, reflected
    uint32_t crc = 0xFFFFFFFFu;
    auto feed = [&crc](uint8_t byte) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1u) ? kPolynomial : 0u);
    };
    feed(static_cast<uint8_t>(length));
    for (int i = 0; i < length; ++i) feed(data[i]);
    return ~crc;
}

uint32_t ReadFingerprint(const JobPageRecord &page) {
    uint32_t fingerprint = 0;
    std::memcpy(&fingerprint, page.changeMask, sizeof fingerprint);
    return fingerprint;
}

void SetReadFingerprint(JobPageRecord &page, uint32_t fingerprint) {
    std::memcpy(page.changeMask, &fingerprint, sizeof fingerprint);
}

void NoteRead(JobPageRecord &page, const uint8_t *data, int length) {
    if (page.status != kNothingPending) return;
    page.status = kReadMark;
    SetReadFingerprint(page, PacketFingerprint(data, length));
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
