// The run's action for one page of the job: program a whole packet in place
// or move it to a free page, program single bytes of an add-file page, or
// program a redirection byte. In a plan the same decisions are taken and
// what would be programmed is counted.
#include <cstring>

#include "dispatch/check_codes.h"
#include "dispatch/port_records.h"
#include "jobs/job_pages.h"
#include "jobs/program_run.h"
#include "ravoapi.h"

namespace ravo {
namespace {

constexpr int16_t kDataMemory = 0;
constexpr int16_t kStatusMemory = 1;
constexpr int16_t kNoForce = 0;
constexpr int16_t kForce = 1;
constexpr int kType3RedirectionBase = 256;
constexpr int kVisitLimit = 20481;  // more placements than a run can need: it does not end

int RedirectionAddress(const ProgramRun &run, int l) {
    return run.memoryType == 3 ? kType3RedirectionBase + l : 1 + l;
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

int32_t PlaceWholePacket(ProgramRun &run, int l);

// Moves the packet pending for l to t (a free page when t is -1) and
// programs it there at once. l's redirection stays pending until the last
// phase, when everything new is on the device. t is marked used in the job's
// bitmap: should the run stop, no later file operation of the job takes it.
int32_t MovePacket(ProgramRun &run, int l, int t) {
    if (t < 0) t = LowestFreePage(run);
    if (t < 0) return RAVO_E_REDIRECTED;
    JobPageRecord &from = run.job->jobPages[l];
    JobPageRecord &to = run.job->jobPages[t];
    to.status = kPacketPending;
    to.length = from.length;
    std::memcpy(to.image, from.image, sizeof to.image);
    SetBit(run.job->jobBitmap, t);
    from.image[0] = static_cast<uint8_t>(t);
    from.status = kRedirectPending;
    return PlaceWholePacket(run, t);
}

// Builds the packet of l: length, data, and the inverted CRC-16 seeded with l.
int BuildPacket(ProgramRun &run, int l, uint8_t packet[kPageBytes]) {
    const JobPageRecord &page = run.job->jobPages[l];
    const int length = page.length <= kImageBytes ? page.length : kImageBytes;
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

// Programs l's packet at its own page: the answer of RavoProgramBlock.
int32_t ProgramPacket(ProgramRun &run, int l) {
    if (run.plan) {
        ++run.packetsToProgram;
        return 0;
    }
    uint8_t packet[kPageBytes];
    const int count = BuildPacket(run, l, packet);
    return RavoProgramBlock(run.handle, run.buffer, packet, static_cast<int16_t>(count),
                            static_cast<int16_t>(kPageBytes * l), &run.bitsPerPass);
}

// Programs one byte of data (mode 0) or status memory: the answer of RavoProgramByte.
int32_t ProgramOneByte(ProgramRun &run, uint8_t value, int address, int16_t mode, int16_t force) {
    if (run.plan) {
        ++run.bytesToProgram;
        return 1;
    }
    return RavoProgramByte(run.handle, run.buffer, value, static_cast<int16_t>(address), mode, &run.bitsPerPass,
                           force);
}

int32_t ProgramInPlace(ProgramRun &run, int l) {
    JobPageRecord &page = run.job->jobPages[l];
    // From here on the page may hold part of the packet: should the run stop,
    // it is read from the device and never freed.
    page.status = static_cast<uint8_t>(page.status | kKeepMark);
    const int32_t r = ProgramPacket(run, l);
    if (r == RAVO_E_PROGRAM) return MovePacket(run, l, -1);
    if (r < 0) return ProgrammingFailure(r);
    if (!BitSet(run.used, l)) {
        const int32_t mark = ProgramUsedMark(run, l);
        if (mark != 1) return mark;
    }
    page.status = kNothingPending;
    return 1;
}

int32_t PlaceWholePacket(ProgramRun &run, int l) {
    if (++run.visits > kVisitLimit) return RAVO_E_PLACEMENT;
    const int t = run.redirection[l];
    if (t != 0) {
        if (t > run.maxPage || PendingOf(run.job->jobPages[t]) != kNothingPending) return RAVO_E_PLACEMENT;
        return MovePacket(run, l, t);
    }
    const bool packetOnUsedPage = PendingOf(run.job->jobPages[l]) == kPacketPending && BitSet(run.used, l);
    if (BitSet(run.writeProtected, l) || packetOnUsedPage) {
        if (BitSet(run.redirectProtected, l)) return RAVO_E_PLACEMENT;
        return MovePacket(run, l, -1);
    }
    return ProgramInPlace(run, l);
}

// True when l's whole packet goes onto l itself although l is in use: an
// add-file page being turned into a packet, changed in the second phase.
bool ChangesPageInUse(const ProgramRun &run, int l) {
    return PendingOf(run.job->jobPages[l]) == kPagePending && BitSet(run.used, l) && run.redirection[l] == 0 &&
           !BitSet(run.writeProtected, l);
}

// Programs l's pending redirection to t, after t's own when t moved on too.
int32_t ProgramRedirection(ProgramRun &run, int l) {
    if (++run.visits > kVisitLimit) return RAVO_E_PLACEMENT;
    JobPageRecord &page = run.job->jobPages[l];
    const uint8_t t = page.image[0];
    if (t > run.maxPage) return RAVO_E_PLACEMENT;
    if (PendingOf(run.job->jobPages[t]) == kRedirectPending) {
        const int32_t onward = ProgramRedirection(run, t);
        if (onward != 1) return onward;
    }
    if (PendingOf(run.job->jobPages[t]) != kNothingPending) return RAVO_E_PLACEMENT;
    const uint8_t now = run.redirection[l];
    if (BitSet(run.redirectProtected, l) && now != t) return RAVO_E_PLACEMENT;
    if ((now | t) != t) return RAVO_E_PLACEMENT;
    const int32_t r = ProgramOneByte(run, static_cast<uint8_t>(~t), RedirectionAddress(run, l), kStatusMemory,
                                     kNoForce);
    if (r < 1) return ProgrammingFailure(r);
    run.redirection[l] = t;
    const int32_t mark = ProgramUsedMark(run, l);
    if (mark != 1) return mark;
    page.status = kNothingPending;
    return 1;
}

bool ByteChanged(const JobPageRecord &page, int i) { return (page.changeMask[i / 8] >> (i % 8)) & 1; }

int32_t ProgramChangedBytes(ProgramRun &run, int l) {
    JobPageRecord &page = run.job->jobPages[l];
    for (int i = 1; i <= kLinkIndex; ++i) {
        if (!ByteChanged(page, i)) continue;
        const int32_t r = ProgramOneByte(run, page.image[i - 1], kPageBytes * l + i, kDataMemory, kForce);
        if (r == RAVO_E_PROGRAM) return RAVO_E_PLACEMENT;
        if (r < 1) return ProgrammingFailure(r);
    }
    if (!BitSet(run.used, l)) {
        const int32_t mark = ProgramUsedMark(run, l);
        if (mark != 1) return mark;
    }
    page.status = kNothingPending;
    return 1;
}

}  // namespace

int32_t ProgrammingFailure(int32_t answer) {
    if (answer == RAVO_E_CHECK) return RAVO_E_PORT;
    if (answer == RAVO_E_SESSION) return RAVO_E_SESSION;
    return RAVO_E_JOB;
}

int32_t ProgramUsedMark(ProgramRun &run, int l) {
    const bool paged = run.memoryType == 3;
    const uint8_t value = static_cast<uint8_t>(~(1u << (paged ? l % 8 : l + 4)));
    const int address = paged ? kStatusPageBytes * run.bitmapPage + l / 8 : 0;
    const int32_t r = ProgramOneByte(run, value, address, kStatusMemory, kForce);
    if (r < 1) return ProgrammingFailure(r);
    SetBit(run.used, l);
    SetBit(run.job->jobBitmap, l);
    return 1;
}

int32_t VisitPage(ProgramRun &run, int l, RunPhase phase) {
    if (++run.visits > kVisitLimit) return RAVO_E_PLACEMENT;
    const uint8_t pending = PendingOf(run.job->jobPages[l]);
    switch (phase) {
        case RunPhase::NewPages:
            if (pending == kBytesPending && !BitSet(run.used, l)) return ProgramChangedBytes(run, l);
            if ((pending == kPacketPending || pending == kPagePending) && !ChangesPageInUse(run, l)) {
                return PlaceWholePacket(run, l);
            }
            return 1;
        case RunPhase::PagesInUse:
            if (pending == kBytesPending) return ProgramChangedBytes(run, l);
            if (pending == kPacketPending || pending == kPagePending) return PlaceWholePacket(run, l);
            return 1;
        case RunPhase::Redirections:
            return pending == kRedirectPending ? ProgramRedirection(run, l) : 1;
    }
    return 1;
}

}  // namespace ravo
