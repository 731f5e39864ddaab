// The program job's area of the caller's state buffer (laid out in
// state_layout.h) and the one set of accessors through which the file
// structure, the network layer and the jobs use it: whether a job is open and
// for which device, what is pending for each of its pages, and what the job
// read from the device, so that a run can tell whether the device changed
// since.
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"
#include "trel/commands.h"

namespace ravo {

// JobPageRecord status, bits 0-5: what is pending for the page.
constexpr uint8_t kNothingPending = 0;
constexpr uint8_t kPacketPending = 1;       // a new packet of `length` bytes
constexpr uint8_t kRedirectionPending = 2;  // packet moved to page image[0]; redirection byte to program
constexpr uint8_t kBytesPending = 3;        // single page bytes, marked in changeMask
constexpr uint8_t kTerminationPending = 4;  // the whole page as a packet of its bytes 1 to 29
// Status bit 6, the read mark: the job read the page's packet from the
// device, and changeMask holds a fingerprint of that packet (of the packet
// the page gives now, once the run has changed it). Never set on pages
// pending 3 or 4, whose changeMask is a change mask.
constexpr uint8_t kReadMark = 0x40;
// Status bit 7, the keep mark: the page may be partly programmed. It is read
// from the device, not from the job, and is never freed again.
constexpr uint8_t kKeepMark = 0x80;
constexpr uint8_t kPendingMask = 0x3F;
// changeMask bit 31 of a page pending 3 or 4 (page byte 31 is never
// recorded): a byte of the page was recorded by a positioned write, which
// ANDs into what the position holds, not by an append onto erased bytes.
constexpr int kAndWrittenBit = 31;

// Page bytes 1 to 29 that a record's image holds.
constexpr int kJobImageBytes = sizeof(JobPageRecord::image);

inline uint8_t PendingOf(const JobPageRecord &page) { return page.status & kPendingMask; }

// True when `what` is pending and nothing of the page is programmed yet.
inline bool PendingUnmarked(const JobPageRecord &page, uint8_t what) {
    return (page.status & static_cast<uint8_t>(~kReadMark)) == what;
}

// True when the record holds anything, a kept page included.
inline bool HoldsAnything(const JobPageRecord &page) {
    return (page.status & static_cast<uint8_t>(~kReadMark)) != kNothingPending;
}

inline bool Kept(const JobPageRecord &page) { return (page.status & kKeepMark) != 0; }
inline bool ReadMarked(const JobPageRecord &page) { return (page.status & kReadMark) != 0; }

// Sets what is pending; the keep mark goes, the read mark stays.
inline void SetPending(JobPageRecord &page, uint8_t what) {
    page.status = static_cast<uint8_t>((page.status & kReadMark) | what);
}
inline void DropPending(JobPageRecord &page) { SetPending(page, kNothingPending); }
inline void MarkKept(JobPageRecord &page) { page.status = static_cast<uint8_t>(page.status | kKeepMark); }
inline void ClearReadMark(JobPageRecord &page) { page.status = static_cast<uint8_t>(page.status & ~kReadMark); }

// Nothing pending, nothing read, the image erased: a record as a new job has it.
void ClearRecord(JobPageRecord &page);

// Records a new packet of length bytes (at most kJobImageBytes) for the page.
void SetPendingPacket(JobPageRecord &page, const uint8_t *data, int length);

// A 32-bit fingerprint (CRC-32) of a packet: its length and data bytes.
uint32_t PacketFingerprint(const uint8_t *data, int length);

// The fingerprint a read-marked record holds, and setting it.
uint32_t ReadFingerprint(const JobPageRecord &page);
void SetReadFingerprint(JobPageRecord &page, uint32_t fingerprint);

// Notes the first read of a page's packet from the device (or the page
// cache) in the job: the read mark and the packet's fingerprint. Pages with
// something pending, or read before, are left as they are.
void NoteRead(JobPageRecord &page, const uint8_t *data, int length);

// The job area while a program job is open, else null.
JobArea *ActiveJob(int32_t handle, void *buffer);

// A program job belongs to one device: with any other device current it
// ends. The open job when it is for the device numbered rom, else null.
JobArea *JobForDevice(int32_t handle, void *buffer, const uint8_t rom[kRomBytes]);

// Opens the job for the device numbered rom, or ends the open one.
void OpenJob(int32_t handle, void *buffer, const uint8_t rom[kRomBytes]);
void EndJob(int32_t handle, void *buffer);

}  // namespace ravo
