// The run's action for one page of the job: program a whole packet in place
// or move it to a free page, program single bytes of an add-file page, or
// program a redirection byte. In a plan the same decisions are taken and
// what would be programmed is counted.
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
constexpr int kVisitLimit = 20481;  // more placements than a run can need: it does not end

int16_t RedirectionAddress(const ProgramRun &run, int page) {
    const int base = run.memoryType == kEpromPagedStatus ? kRedirectionStatusAddress : kSmallStatusRedirectionAddress;
    return static_cast<int16_t>(base + page);
}

// The lowest page above 0 that can take a moved packet; -1 when there is none.
int LowestFreePage(const ProgramRun &run) {
    for (int target = 1; target <= run.maxPage; ++target) {
        if (TestBit(run.used, target) || PendingOf(run.job->jobPages[target]) != kNothingPending) continue;
        // A page the job's bitmap has in use may be one that something in
        // the job links to, though nothing is pending for it yet.
        if (TestBit(run.job->jobBitmap, target)) continue;
        if (run.redirection[target] != 0 || TestBit(run.writeProtected, target) || TestBit(run.redirectProtected, target))
            continue;
        return target;
    }
    return -1;
}

int32_t PlaceWholePacket(ProgramRun &run, int page);

// Moves the packet pending for page to target (a free page when target is
// -1) and programs it there at once. The page's redirection stays pending
// until the last phase, when everything new is on the device. The target is
// marked used in the job's bitmap: should the run stop, no later file
// operation of the job takes it.
int32_t MovePacket(ProgramRun &run, int page, int target) {
    if (target < 0) target = LowestFreePage(run);
    if (target < 0) return RAVO_E_REDIRECTED;
    JobPageRecord &from = run.job->jobPages[page];
    JobPageRecord &to = run.job->jobPages[target];
    SetPending(to, kPacketPending);
    to.length = from.length;
    std::memcpy(to.image, from.image, sizeof to.image);
    SetBit(run.job->jobBitmap, target);
    from.image[0] = static_cast<uint8_t>(target);
    SetPending(from, kRedirectionPending);
    return PlaceWholePacket(run, target);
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

// Programs the page's packet onto the page itself: the answer of RavoProgramBlock.
int32_t ProgramPacket(ProgramRun &run, int page) {
    if (run.plan) {
        ++run.packetsToProgram;
        return 0;
    }
    uint8_t packet[kPageBytes];
    const int count = BuildPacket(run, page, packet);
    return RavoProgramBlock(run.handle, run.buffer, packet, static_cast<int16_t>(count),
                            static_cast<int16_t>(kPageBytes * page), &run.bitsPerPass);
}

// Programs one byte of data memory or status memory (mode): the answer of RavoProgramByte.
int32_t ProgramOneByte(ProgramRun &run, uint8_t value, int address, int16_t mode, int16_t force) {
    if (run.plan) {
        ++run.bytesToProgram;
        return 1;
    }
    return RavoProgramByte(run.handle, run.buffer, value, static_cast<int16_t>(address), mode, &run.bitsPerPass,
                           force);
}

int32_t ProgramInPlace(ProgramRun &run, int page) {
    JobPageRecord &record = run.job->jobPages[page];
    // From here on the page may hold part of the packet: should the run stop,
    // it is read from the device and never freed.
    MarkKept(record);
    const int32_t r = ProgramPacket(run, page);
    if (r == RAVO_E_PROGRAM) return MovePacket(run, page, -1);
    if (r < 0) return ProgrammingFailure(r);
    if (!TestBit(run.used, page)) {
        const int32_t mark = ProgramUsedMark(run, page);
        if (mark != 1) return mark;
    }
    DropPending(record);
    if (ReadMarked(record)) SetReadFingerprint(record, PacketFingerprint(record.image, record.length));
    return 1;
}

int32_t PlaceWholePacket(ProgramRun &run, int page) {
    if (++run.visits > kVisitLimit) return RAVO_E_PLACEMENT;
    const int target = run.redirection[page];
    if (target != 0) {
        if (target > run.maxPage || PendingOf(run.job->jobPages[target]) != kNothingPending) return RAVO_E_PLACEMENT;
        return MovePacket(run, page, target);
    }
    const bool packetOnUsedPage = PendingOf(run.job->jobPages[page]) == kPacketPending && TestBit(run.used, page);
    if (TestBit(run.writeProtected, page) || packetOnUsedPage) {
        if (TestBit(run.redirectProtected, page)) return RAVO_E_PLACEMENT;
        return MovePacket(run, page, -1);
    }
    return ProgramInPlace(run, page);
}

// True when the page's whole packet goes onto the page itself although it is
// in use: an add-file page being terminated, changed in the second phase.
bool ChangesPageInUse(const ProgramRun &run, int page) {
    return PendingOf(run.job->jobPages[page]) == kTerminationPending && TestBit(run.used, page) &&
           run.redirection[page] == 0 && !TestBit(run.writeProtected, page);
}

// Programs the page's pending redirection to target, after target's own
// when the packet moved on from there too.
int32_t ProgramRedirection(ProgramRun &run, int page) {
    if (++run.visits > kVisitLimit) return RAVO_E_PLACEMENT;
    JobPageRecord &record = run.job->jobPages[page];
    const uint8_t target = record.image[0];
    if (target > run.maxPage) return RAVO_E_PLACEMENT;
    if (PendingOf(run.job->jobPages[target]) == kRedirectionPending) {
        const int32_t onward = ProgramRedirection(run, target);
        if (onward != 1) return onward;
    }
    if (PendingOf(run.job->jobPages[target]) != kNothingPending) return RAVO_E_PLACEMENT;
    const uint8_t now = run.redirection[page];
    if (TestBit(run.redirectProtected, page) && now != target) return RAVO_E_PLACEMENT;
    if ((now | target) != target) return RAVO_E_PLACEMENT;
    const int32_t r = ProgramOneByte(run, static_cast<uint8_t>(~target), RedirectionAddress(run, page),
                                     kStatusMemory, kNoForce);
    if (r < 1) return ProgrammingFailure(r);
    run.redirection[page] = target;
    const int32_t mark = ProgramUsedMark(run, page);
    if (mark != 1) return mark;
    DropPending(record);
    if (ReadMarked(record)) SetReadFingerprint(record, RedirectedFingerprint(run, page));
    return 1;
}

int32_t ProgramChangedBytes(ProgramRun &run, int page) {
    JobPageRecord &record = run.job->jobPages[page];
    // From here on bytes of the page may be programmed in part.
    MarkKept(record);
    for (int i = 1; i <= kAddFileLinkByte; ++i) {
        if (!TestBit(record.changeMask, i)) continue;
        const int32_t r = ProgramOneByte(run, record.image[i - 1], kPageBytes * page + i, kDataMemory, kForce);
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

RunPhase PhaseOf(EntryChange change) {
    switch (change) {
        case EntryChange::Mixed: return RunPhase::MixedRedirections;
        case EntryChange::Removes: return RunPhase::RemovingRedirections;
        default: return RunPhase::AddingRedirections;
    }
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
    const int address = paged ? kUsedMarkStatusAddress + page / 8 : 0;
    SetBit(run.job->jobBaseBitmap, page);
    const int32_t r = ProgramOneByte(run, value, address, kStatusMemory, kForce);
    if (r < 1) return ProgrammingFailure(r);
    SetBit(run.used, page);
    SetBit(run.job->jobBitmap, page);
    return 1;
}

int32_t VisitPage(ProgramRun &run, int page, RunPhase phase) {
    if (++run.visits > kVisitLimit) return RAVO_E_PLACEMENT;
    const uint8_t pending = PendingOf(run.job->jobPages[page]);
    const bool wholePacket = pending == kPacketPending || pending == kTerminationPending;
    switch (phase) {
        case RunPhase::NewPages:
            if (pending == kBytesPending && !TestBit(run.used, page)) return ProgramChangedBytes(run, page);
            if (wholePacket && !ChangesPageInUse(run, page)) return PlaceWholePacket(run, page);
            return 1;
        case RunPhase::PagesInUse:
            if (pending == kBytesPending) return ProgramChangedBytes(run, page);
            if (wholePacket) return PlaceWholePacket(run, page);
            return 1;
        case RunPhase::AddingRedirections:
        case RunPhase::MixedRedirections:
        case RunPhase::RemovingRedirections:
            if (pending != kRedirectionPending || PhaseOf(run.entryChange[page]) != phase) return 1;
            return ProgramRedirection(run, page);
    }
    return 1;
}

}  // namespace ravo
