// The working state of one run of a program job and the steps it is made of.
// Nothing of it outlives the call of RavoDoProgramJob; what must survive a
// run that stops early lives in the job records.
//
// A run goes over the pages three times, so that nothing the device's
// structure already reaches is changed before the new contents it will lead
// to are on the device: first every page that nothing reaches yet (new pages
// in place, and packets moved off used or protected pages, each programmed on
// its new page at once), then the pages already in use that change in place
// (add-file bytes, add-file pages turned into packets), and last the
// redirection bytes that make the moved packets take the place of the old.
// Used marks follow the data of their page.
#pragma once

#include <cstdint>

#include "dispatch/bit_array.h"
#include "dispatch/page_format.h"
#include "dispatch/state_layout.h"

namespace ravo {

enum class RunPhase { NewPages, PagesInUse, Redirections };

struct ProgramRun {
    int32_t handle = 0;
    void *buffer = nullptr;
    JobArea *job = nullptr;
    uint8_t maxPage = 0;
    uint8_t memoryType = 0;
    uint8_t used[kBitmapBytes] = {};             // bit p: page p used
    uint8_t writeProtected[kBitmapBytes] = {};   // bit p: page p write-protected
    uint8_t redirectProtected[kBitmapBytes] = {};  // bit p: redirection byte of p protected
    uint8_t redirection[kDevicePages] = {};         // page replacing p, 0 = not redirected
    int16_t bitsPerPass = 8;                        // shared by every programming call of the run
    int visits = 0;                                 // pages handled, against a run that never ends
    // A plan decides every placement as the run will, on a copy of the job,
    // and counts what it would program instead of programming it.
    bool plan = false;
    int packetsToProgram = 0;
    int bytesToProgram = 0;
};

// Reads write protection, used marks and redirection bytes from the device's
// status memory. RAVO_OK; RAVO_E_UNSUPPORTED and other failure codes of the
// status-page read.
int32_t LoadStatusMemory(ProgramRun &run);

// Acts on what is pending for page when it belongs to this phase. RAVO_OK,
// or the run's failure code.
int32_t VisitPage(ProgramRun &run, int page, RunPhase phase);

// Checks, before anything is programmed, that the port can program what the
// plan needs: whole packets (RavoProgramBlock) and programming pulses at all.
// RAVO_OK; RAVO_E_JOB it cannot; RAVO_E_SESSION.
int32_t CheckProgrammingCapability(int32_t handle, void *buffer, bool needsPackets);

// Programs the used mark of page and sets it in the working bitmap and the
// job's. RAVO_OK; RAVO_E_PORT check failure; RAVO_E_SESSION; RAVO_E_JOB any
// other programming failure.
int32_t ProgramUsedMark(ProgramRun &run, int page);

// Maps a failing programming answer to the run's code: RAVO_E_CHECK gives
// RAVO_E_PORT, RAVO_E_SESSION stays, every other value gives RAVO_E_JOB.
int32_t ProgrammingFailure(int32_t answer);

}  // namespace ravo
