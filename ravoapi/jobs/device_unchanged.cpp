// Whether the device still holds what a program job read from it, checked by
// a run before its first byte. Another program may have changed the device
// since (a job of its own run on another state buffer, a kept job resumed
// after a change): the job's images were made from what it read, so
// programming them would undo that change or write into pages it took.
//
// The job keeps no copies of what it read, as its area has no room for them:
// a packet read is kept as a 32-bit fingerprint in its page record (the read
// mark, dispatch/job_area.h), an add-file page being extended as the image
// itself (bytes the job did not change are the bytes it read; bytes it
// changed were erased, unless a positioned write ANDed into them), and the
// used marks as jobBaseBitmap, which the run keeps up to date with the marks
// it programs.
#include "dispatch/bit_array.h"
#include "dispatch/job_area.h"
#include "filestruct/cached_packets.h"
#include "filestruct/file_kinds.h"
#include "jobs/program_run.h"
#include "ravoapi.h"

namespace ravo {
namespace {

constexpr int kFollowLimit = kDevicePages + 1;

// Every page the device marks used is one the job knows as used: marks the
// run has programmed are in jobBaseBitmap too (set before their pulse, so a
// mark the job knows may still be missing on the device, never the other
// way round).
bool UsedMarksKnown(const ProgramRun &run) {
    for (int page = 0; page <= run.maxPage; ++page) {
        if (TestBit(run.used, page) && !TestBit(run.job->jobBaseBitmap, page)) return false;
    }
    return true;
}

// An add-file page the job extends (pending 3) or terminates (4): the bytes
// the job did not change are as it read them; the bytes it appended are
// still erased (or hold the very value already). Where the run has begun on
// the page (kept), they may hold part of the new value.
int32_t CheckAddFilePage(const ProgramRun &run, int page) {
    const JobPageRecord &record = run.job->jobPages[page];
    uint8_t raw[kPageReadBufferBytes];
    const int32_t r = DevicePageRead(run.handle, run.buffer, static_cast<uint8_t>(page), raw);
    if (r < 0) return PageReadFailure(r);
    if (r < kPageBytes) return RAVO_E_PACKET;
    const bool kept = Kept(record);
    const bool andWritten = TestBit(record.changeMask, kAndWrittenBit);
    // The length byte: as read for a page extended; for one terminated,
    // still able to become the packet's length (a cut run may have begun).
    if (PendingOf(record) == kBytesPending && !kept && raw[0] != record.length) return RAVO_E_CHANGED;
    if (PendingOf(record) == kTerminationPending && (raw[0] & record.length) != record.length) return RAVO_E_CHANGED;
    for (int i = 1; i <= kAddFileLinkByte; ++i) {
        const uint8_t now = raw[i];
        const uint8_t wanted = record.image[i - 1];
        if (!TestBit(record.changeMask, i)) {
            if (now != wanted) return RAVO_E_CHANGED;
        } else if (kept) {
            if ((now & wanted) != wanted) return RAVO_E_CHANGED;
        } else if (!andWritten && now != kErased && now != wanted) {
            return RAVO_E_CHANGED;
        }
    }
    return 1;
}

// A page whose packet the job read: the device must give the same packet,
// or, where the run has programmed the page's redirection, the moved one.
int32_t CheckReadPacket(const ProgramRun &run, int page) {
    const JobPageRecord &record = run.job->jobPages[page];
    uint8_t data[kMaxPagePacketLength];
    const int32_t length = DevicePacketRead(run.handle, run.buffer, data, static_cast<uint8_t>(page));
    if (length < 0) return length;
    const uint32_t now = PacketFingerprint(data, length);
    if (now == ReadFingerprint(record)) return 1;
    if (PendingOf(record) == kRedirectionPending && now == RedirectedFingerprint(run, page)) return 1;
    return RAVO_E_CHANGED;
}

}  // namespace

uint32_t RedirectedFingerprint(const ProgramRun &run, int page) {
    int at = page;
    for (int hop = 0; hop < kFollowLimit; ++hop) {
        const JobPageRecord &record = run.job->jobPages[at];
        const uint8_t pending = PendingOf(record);
        if (pending == kRedirectionPending) {
            at = record.image[0];
        } else if (pending == kNothingPending && run.redirection[at] != 0) {
            at = run.redirection[at];
        } else {
            return PacketFingerprint(record.image, record.length <= kJobImageBytes ? record.length : kJobImageBytes);
        }
        if (at > run.maxPage) break;
    }
    return 0;
}

int32_t CheckDeviceUnchanged(ProgramRun &run) {
    if (!UsedMarksKnown(run)) return RAVO_E_CHANGED;
    for (int page = 0; page <= run.maxPage; ++page) {
        const JobPageRecord &record = run.job->jobPages[page];
        const uint8_t pending = PendingOf(record);
        int32_t r = 1;
        if (pending == kBytesPending || pending == kTerminationPending) {
            r = CheckAddFilePage(run, page);
        } else if (ReadMarked(record) && !Kept(record) && pending <= kRedirectionPending) {
            r = CheckReadPacket(run, page);
        }
        if (r != 1) return r;
    }
    return 1;
}

}  // namespace ravo
