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

int16_t RedirectionAddress(const ProgramRun &run, int page) {
    const int base = run.memoryType == kEpromPagedStatus ? kRedirectionStatusAddress : kSmallStatusRedirectionAddress;
    return static_cast<int16_t>(base + page);
}

// The lowest page above 0 that can take a moved packet; -1 when there is none.
int LowestFreePage(const ProgramRun &run) {
    for (int target = 1; target <= run.maxPage; ++target) {
        if (TestBit(run.used, target) || PendingOf(run.job->jobPages[target]) != kNothingPending) continue;
        if (run.redirection[target] != 0 || TestBit(run.writeProtected, target) || TestBit(run.redirectProtected, target))
            continue;
        return target;
    }
    return -1;
}

// Moves the packet pending for page to target (a free page when target is
// -1) and leaves page's redirection to be programmed. A packet moved below
// page is programmed in this pass, one moved above when the pass reaches it.
int32_t MovePacket(ProgramRun &run, int page, int target, int &next) {
    if (target < 0) target = LowestFreePage(run);
    if (target < 0) return RAVO_E_REDIRECTED;
    JobPageRecord &from = run.job->jobPages[page];
    JobPageRecord &to = run.job->jobPages[target];
    to.status = kPacketPending;
    to.length = from.length;
    std::memcpy(to.image, from.image, sizeof to.image);
    from.image[0] = static_cast<uint8_t>(target);
    from.status = kRedirectionPending;
    next = target < page ? target : page;
    return 1;
}

// Builds the packet of page: length, data, and the inverted CRC-16 seeded
// with the page number.
int BuildPacket(ProgramRun &run, int page, uint8_t packet[kPageBytes]) {
    const JobPageRecord &record = run.job->jobPages[page];
    const int length = record.length <= kJobImageBytes ? record.length : kJobImageBytes;
    PortRecord *port = FindPortRecord(run.handle, run.buffer);
    Store16(port->crc16Acc, static_cast<uint16_t>(page));
    uint16_t crc = AccumulateCrc16(run.handle, run.buffer, static_cast<uint8_t>(length));
    packet[0] = static_cast<uint8_t>(length);
    for (int i = 0; i < length; ++i) {
        packet[1 + i] = record.image[i];
        crc = AccumulateCrc16(run.handle, run.buffer, record.image[i]);
    }
    packet[1 + length] = static_cast<uint8_t>(~crc & 0xFF);
    packet[2 + length] = static_cast<uint8_t>(~crc >> 8);
    return length + 3;
}

int32_t ProgramInPlace(ProgramRun &run, int page, int &next) {
    uint8_t packet[kPageBytes];
    const int count = BuildPacket(run, page, packet);
    JobPageRecord &record = run.job->jobPages[page];
    // From here on the page may hold part of the packet: should the run stop,
    // it is read from the device and never freed.
    MarkKept(record);
    const int32_t r = RavoProgramBlock(run.handle, run.buffer, packet, static_cast<int16_t>(count),
                                       static_cast<int16_t>(kPageBytes * page), &run.bitsPerPass);
    if (r == RAVO_E_PROGRAM) return MovePacket(run, page, -1, next);
    if (r < 0) return ProgrammingFailure(r);
    if (!TestBit(run.used, page)) {
        const int32_t mark = ProgramUsedMark(run, page);
        if (mark != 1) return mark;
    }
    DropPending(record);
    return 1;
}

int32_t PlaceWholePacket(ProgramRun &run, int page, int &next) {
    const int target = run.redirection[page];
    if (target != 0) {
        if (target > run.maxPage || PendingOf(run.job->jobPages[target]) != kNothingPending) return RAVO_E_PLACEMENT;
        return MovePacket(run, page, target, next);
    }
    const bool packetOnUsedPage = PendingOf(run.job->jobPages[page]) == kPacketPending && TestBit(run.used, page);
    if (TestBit(run.writeProtected, page) || packetOnUsedPage) {
        if (TestBit(run.redirectProtected, page)) return RAVO_E_PLACEMENT;
        return MovePacket(run, page, -1, next);
    }
    return ProgramInPlace(run, page, next);
}

int32_t ProgramRedirection(ProgramRun &run, int page) {
    JobPageRecord &record = run.job->jobPages[page];
    const uint8_t target = record.image[0];
    const uint8_t now = run.redirection[page];
    if (TestBit(run.redirectProtected, page) && now != target) return RAVO_E_PLACEMENT;
    if ((now | target) != target) return RAVO_E_PLACEMENT;
    const int32_t r = RavoProgramByte(run.handle, run.buffer, static_cast<uint8_t>(~target),
                                      RedirectionAddress(run, page), kStatusMemory, &run.bitsPerPass, kNoForce);
    if (r < 1) return ProgrammingFailure(r);
    run.redirection[page] = target;
    const int32_t mark = ProgramUsedMark(run, page);
    if (mark != 1) return mark;
    DropPending(record);
    return 1;
}

int32_t ProgramChangedBytes(ProgramRun &run, int page) {
    JobPageRecord &record = run.job->jobPages[page];
    for (int i = 1; i <= kAddFileLinkByte; ++i) {
        if (!TestBit(record.changeMask, i)) continue;
        const int32_t r = RavoProgramByte(run.handle, run.buffer, record.image[i - 1],
                                          static_cast<int16_t>(kPageBytes * page + i), kDataMemory, &run.bitsPerPass,
                                          kForce);
        if (r == RAVO_E_PROGRAM) return RAVO_E_PLACEMENT;
        if (r < 1) return ProgrammingFailure(r);
    }
    if (!TestBit(run.used, page)) {
        const int32_t mark = ProgramUsedMark(run, page);
        if (mark != 1) return mark;
    }
    DropPending(record);
    return 1;
}

}  // namespace

int32_t ProgrammingFailure(int32_t answer) {
    if (answer == RAVO_E_CHECK) return RAVO_E_PORT;
    if (answer == RAVO_E_SESSION) return RAVO_E_SESSION;
    return RAVO_E_JOB;
}

int32_t ProgramUsedMark(ProgramRun &run, int page) {
    const bool paged = run.memoryType == kEpromPagedStatus;
    const uint8_t value = static_cast<uint8_t>(~(1u << (paged ? page % 8 : kSmallStatusUsedMarkBit + page)));
    const int16_t address = static_cast<int16_t>(paged ? kUsedMarkStatusAddress + page / 8 : 0);
    const int32_t r = RavoProgramByte(run.handle, run.buffer, value, address, kStatusMemory, &run.bitsPerPass, kForce);
    if (r < 1) return ProgrammingFailure(r);
    SetBit(run.used, page);
    return 1;
}

int32_t VisitPage(ProgramRun &run, int page, int &next) {
    next = page + 1;
    switch (PendingOf(run.job->jobPages[page])) {
        case kPacketPending:
        case kTerminationPending:
            return PlaceWholePacket(run, page, next);
        case kRedirectionPending:
            return ProgramRedirection(run, page);
        case kBytesPending:
            return ProgramChangedBytes(run, page);
        default:
            return 1;
    }
}

}  // namespace ravo
