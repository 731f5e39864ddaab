// The run's action for one page of the job: program a whole packet in place
// or move it to a free page, program a redirection byte, or program single
// bytes of an add-file page.
#include <cstring>

#include "dispatch/check_codes.h"
#include "dispatch/eprom_status.h"
#include "dispatch/memory_types.h"
#include "dispatch/page_format.h"
#include "dispatch/port_records.h"
#include "jobs/job_pages.h"
#include "jobs/program_run.h"
#include "ravoapi.h"

namespace ravo {
namespace {

constexpr int16_t kNoForce = 0;
constexpr int16_t kForce = 1;

int16_t RedirectionAddress(const ProgramRun &run, int l) {
    const int base = run.memoryType == kEpromPagedStatus ? kRedirectionStatusAddress : kSmallStatusRedirectionAddress;
    return static_cast<int16_t>(base + l);
}

// The lowest page above 0 that can take a moved packet; -1 when there is none.
int LowestFreePage(const ProgramRun &run) {
    for (int t = 1; t <= run.maxPage; ++t) {
        if (BitSet(run.used, t) || PendingOf(run.job->jobPages[t]) != kNothingPending) continue;
        if (run.redirection[t] != 0 || BitSet(run.writeProtected, t) || BitSet(run.redirectProtected, t)) continue;
        return t;
    }
    return -1;
}

// Moves the packet pending for l to t (a free page when t is -1) and leaves
// l's redirection to be programmed. A packet moved below l is programmed in
// this pass, one moved above when the pass reaches it.
int32_t MovePacket(ProgramRun &run, int l, int t, int &next) {
    if (t < 0) t = LowestFreePage(run);
    if (t < 0) return RAVO_E_REDIRECTED;
    JobPageRecord &from = run.job->jobPages[l];
    JobPageRecord &to = run.job->jobPages[t];
    to.status = kPacketPending;
    to.length = from.length;
    std::memcpy(to.image, from.image, sizeof to.image);
    from.image[0] = static_cast<uint8_t>(t);
    from.status = kRedirectionPending;
    next = t < l ? t : l;
    return 1;
}

// Builds the packet of l: length, data, and the inverted CRC-16 seeded with l.
int BuildPacket(ProgramRun &run, int l, uint8_t packet[kPageBytes]) {
    const JobPageRecord &page = run.job->jobPages[l];
    const int length = page.length <= kJobImageBytes ? page.length : kJobImageBytes;
    PortRecord *record = FindPortRecord(run.handle, run.buffer);
    Store16(record->crc16Acc, static_cast<uint16_t>(l));
    uint16_t crc = AccumulateCrc16(run.handle, run.buffer, static_cast<uint8_t>(length));
    packet[0] = static_cast<uint8_t>(length);
    for (int i = 0; i < length; ++i) {
        packet[1 + i] = page.image[i];
        crc = AccumulateCrc16(run.handle, run.buffer, page.image[i]);
    }
    packet[1 + length] = static_cast<uint8_t>(~crc & 0xFF);
    packet[2 + length] = static_cast<uint8_t>(~crc >> 8);
    return length + 3;
}

int32_t ProgramInPlace(ProgramRun &run, int l, int &next) {
    uint8_t packet[kPageBytes];
    const int count = BuildPacket(run, l, packet);
    JobPageRecord &page = run.job->jobPages[l];
    // From here on the page may hold part of the packet: should the run stop,
    // it is read from the device and never freed.
    MarkKept(page);
    const int32_t r = RavoProgramBlock(run.handle, run.buffer, packet, static_cast<int16_t>(count),
                                       static_cast<int16_t>(kPageBytes * l), &run.bitsPerPass);
    if (r == RAVO_E_PROGRAM) return MovePacket(run, l, -1, next);
    if (r < 0) return r == RAVO_E_CHECK ? RAVO_E_PORT : (r == RAVO_E_SESSION ? r : RAVO_E_JOB);
    if (!BitSet(run.used, l)) {
        const int32_t mark = ProgramUsedMark(run, l);
        if (mark != 1) return mark;
    }
    DropPending(page);
    return 1;
}

int32_t PlaceWholePacket(ProgramRun &run, int l, int &next) {
    const int t = run.redirection[l];
    if (t != 0) {
        if (t > run.maxPage || PendingOf(run.job->jobPages[t]) != kNothingPending) return RAVO_E_PLACEMENT;
        return MovePacket(run, l, t, next);
    }
    const bool packetOnUsedPage = PendingOf(run.job->jobPages[l]) == kPacketPending && BitSet(run.used, l);
    if (BitSet(run.writeProtected, l) || packetOnUsedPage) {
        if (BitSet(run.redirectProtected, l)) return RAVO_E_PLACEMENT;
        return MovePacket(run, l, -1, next);
    }
    return ProgramInPlace(run, l, next);
}

int32_t ProgramRedirection(ProgramRun &run, int l) {
    JobPageRecord &page = run.job->jobPages[l];
    const uint8_t t = page.image[0];
    const uint8_t now = run.redirection[l];
    if (BitSet(run.redirectProtected, l) && now != t) return RAVO_E_PLACEMENT;
    if ((now | t) != t) return RAVO_E_PLACEMENT;
    const int32_t r = RavoProgramByte(run.handle, run.buffer, static_cast<uint8_t>(~t), RedirectionAddress(run, l),
                                      kStatusMemory, &run.bitsPerPass, kNoForce);
    if (r < 1) return ProgrammingFailure(r);
    run.redirection[l] = t;
    const int32_t mark = ProgramUsedMark(run, l);
    if (mark != 1) return mark;
    DropPending(page);
    return 1;
}

bool ByteChanged(const JobPageRecord &page, int i) { return (page.changeMask[i / 8] >> (i % 8)) & 1; }

int32_t ProgramChangedBytes(ProgramRun &run, int l) {
    JobPageRecord &page = run.job->jobPages[l];
    for (int i = 1; i <= kAddFileLinkByte; ++i) {
        if (!ByteChanged(page, i)) continue;
        const int32_t r = RavoProgramByte(run.handle, run.buffer, page.image[i - 1],
                                          static_cast<int16_t>(kPageBytes * l + i), kDataMemory, &run.bitsPerPass,
                                          kForce);
        if (r == RAVO_E_PROGRAM) return RAVO_E_PLACEMENT;
        if (r < 1) return ProgrammingFailure(r);
    }
    if (!BitSet(run.used, l)) {
        const int32_t mark = ProgramUsedMark(run, l);
        if (mark != 1) return mark;
    }
    DropPending(page);
    return 1;
}

}  // namespace

int32_t ProgrammingFailure(int32_t answer) {
    if (answer == RAVO_E_CHECK) return RAVO_E_PORT;
    if (answer == RAVO_E_SESSION) return RAVO_E_SESSION;
    return RAVO_E_JOB;
}

int32_t ProgramUsedMark(ProgramRun &run, int l) {
    const bool paged = run.memoryType == kEpromPagedStatus;
    const uint8_t value = static_cast<uint8_t>(~(1u << (paged ? l % 8 : kSmallStatusUsedMarkBit + l)));
    const int16_t address = static_cast<int16_t>(paged ? kUsedMarkStatusAddress + l / 8 : 0);
    const int32_t r = RavoProgramByte(run.handle, run.buffer, value, address, kStatusMemory, &run.bitsPerPass, kForce);
    if (r < 1) return ProgrammingFailure(r);
    SetBit(run.used, l);
    return 1;
}

int32_t VisitPage(ProgramRun &run, int l, int &next) {
    next = l + 1;
    switch (PendingOf(run.job->jobPages[l])) {
        case kPacketPending:
        case kTerminationPending:
            return PlaceWholePacket(run, l, next);
        case kRedirectionPending:
            return ProgramRedirection(run, l);
        case kBytesPending:
            return ProgramChangedBytes(run, l);
        default:
            return 1;
    }
}

}  // namespace ravo
