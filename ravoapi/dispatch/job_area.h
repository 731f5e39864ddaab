// The program job's area of the caller's state buffer (laid out in
// state_layout.h) and the one set of accessors through which the file
// structure, the network layer and the jobs use it: whether a job is open and
// for which device, and what is pending for each of its pages.
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"
#include "trel/commands.h"

namespace ravo {

// JobPageRecord status, bits 0-6: what is pending for the page.
constexpr uint8_t kNothingPending = 0;
constexpr uint8_t kPacketPending = 1;       // a new packet of `length` bytes
constexpr uint8_t kRedirectionPending = 2;  // packet moved to page image[0]; redirection byte to program
constexpr uint8_t kBytesPending = 3;        // single page bytes, marked in changeMask
constexpr uint8_t kTerminationPending = 4;  // the whole page as a packet of its bytes 1 to 29
// Status bit 7, the keep mark: the page may be partly programmed. It is read
// from the device, not from the job, and is never freed again.
constexpr uint8_t kKeepMark = 0x80;
constexpr uint8_t kPendingMask = 0x7F;

// Page bytes 1 to 29 that a record's image holds.
constexpr int kJobImageBytes = sizeof(JobPageRecord::image);

inline uint8_t PendingOf(const JobPageRecord &page) { return page.status & kPendingMask; }

// True when `what` is pending and nothing of the page is programmed yet.
inline bool PendingUnmarked(const JobPageRecord &page, uint8_t what) { return page.status == what; }

// True when the record holds anything, a kept page included.
inline bool HoldsAnything(const JobPageRecord &page) { return page.status != kNothingPending; }

inline void DropPending(JobPageRecord &page) { page.status = kNothingPending; }
inline void MarkKept(JobPageRecord &page) { page.status = static_cast<uint8_t>(page.status | kKeepMark); }

// Records a new packet of length bytes (at most kJobImageBytes) for the page.
void SetPendingPacket(JobPageRecord &page, const uint8_t *data, int length);

// The job area while a program job is open, else null.
JobArea *ActiveJob(int32_t handle, void *buffer);

// A program job belongs to one device: with any other device current it
// ends. The open job when it is for the device numbered rom, else null.
JobArea *JobForDevice(int32_t handle, void *buffer, const uint8_t rom[kRomBytes]);

// Opens the job for the device numbered rom, or ends the open one.
void OpenJob(int32_t handle, void *buffer, const uint8_t rom[kRomBytes]);
void EndJob(int32_t handle, void *buffer);

}  // namespace ravo
