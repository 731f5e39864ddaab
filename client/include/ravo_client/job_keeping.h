// Program jobs whose run was cut part-way (the device left, a transfer
// failed), kept in a file so that a later session, in this process or
// another, can program the rest. The library leaves such a job open in the
// state buffer with everything it needs to go on; this keeps the buffer.
//
// A kept job is one file per device, $XDG_STATE_HOME/ravo/ROM.job (an
// absolute XDG_STATE_HOME only), else ~/.local/state/ravo/ROM.job, ROM the
// registration number's 16 hex digits. The directory is made owner-only
// (0700) where it is missing, the file is owner-only (0600). The Python
// package writes and reads the same files (ravo/_kept_jobs.py).
//
// The file: 32 bytes of header, then the whole state buffer.
//   bytes 0-7    "RAVOJOB1": a kept program job, format 1
//   byte 8       the byte order of the buffer's numbers: 'L' little-endian,
//                'B' big-endian; a file of the other order is refused
//   bytes 9-11   0
//   bytes 12-15  the buffer's length, 11532 (RAVO_STATE_SIZE_WITH_JOBS),
//                least significant byte first
//   bytes 16-23  the job's device, bus order (family code first); the
//                buffer holds the same 8 bytes at 2500-2507
//   bytes 24-27  CRC-32 of the buffer (reflected polynomial 0xEDB88320,
//                initial value and final XOR 0xFFFFFFFF, as zlib's),
//                least significant byte first
//   bytes 28-31  0
//   bytes 32-    the 11532 bytes of the state buffer as the cut run left
//                them; its byte 0 is not 0 (a job is open)
//
// Callers rely on:
// - RunProgramJob programs the open job; a run that fails with the job
//   still open throws JobCut, holding a copy of the buffer taken at once.
//   A job the device changed under (-23) is discarded; a job the port
//   cannot program (nothing programmed) is left to the caller.
// - A kept file is replaced whole (written under a temporary name, then
//   renamed): it holds the last buffer or the one before, never a mix.
// - ReadKeptJob refuses a file that is not a whole kept job of this kind
//   of machine, and one that names another device, with the cause named.
// - RefuseWhileKept refuses to change a device whose cut job is kept: a new
//   change would make the kept job one that can never run (-23).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ravo_client/errors.h"
#include "ravo_client/program_job.h"
#include "ravo_client/rom_numbers.h"

namespace ravo_client {

class Session;

struct KeptJob {
    Rom rom{};                   // the job's device
    std::vector<uint8_t> state;  // the whole state buffer, RAVO_STATE_SIZE_WITH_JOBS bytes
};

// A run that failed part-way with the job still open: the failure, and the
// job as the run left it.
class JobCut : public OperationFailed {
  public:
    JobCut(const OperationFailed &failure, KeptJob job) : OperationFailed(failure), job_(std::move(job)) {}
    const KeptJob &job() const { return job_; }

  private:
    KeptJob job_;
};

// Programs the job open in the session's state buffer for rom.
void RunProgramJob(Session &session, const Rom &rom, const std::string &operation, Programming needs);

// Where the kept job of rom is, or would be; empty when neither
// XDG_STATE_HOME nor a home directory is known.
std::string KeptJobPath(const Rom &rom);

std::vector<uint8_t> EncodeKeptJob(const KeptJob &job);
// The job the bytes of `file` hold, which must be a job of rom.
KeptJob DecodeKeptJob(const std::vector<uint8_t> &bytes, const std::string &file, const Rom &rom);

// Writes the file, making its directory where it is missing; OperationFailed
// naming the system's reason when it cannot.
void WriteKeptJob(const std::string &file, const KeptJob &job);
// The job kept in file; none when there is no such file.
std::optional<KeptJob> ReadKeptJob(const std::string &file, const Rom &rom);

// Keeps the job of a cut run in its file and names the command that
// finishes it in the failure; where the file cannot be written, the
// failure says so.
void KeepCutJob(JobCut &cut);

// Finishes the kept job of rom, the session's current device: programs the
// rest and removes the file. A run cut again throws JobCut (KeepCutJob keeps
// the new buffer); a job the device changed under is discarded, its file
// removed.
void ResumeKeptJob(Session &session, const Rom &rom);

// OperationFailed (JobPending) when a cut job of rom is kept.
void RefuseWhileKept(const Rom &rom, const std::string &operation);

}  // namespace ravo_client
