// The working state of one run of a program job and the steps it is made of.
// Nothing of it outlives the call of RavoDoProgramJob; what must survive a
// run that stops early lives in the job records.
#pragma once

#include <cstdint>

#include "dispatch/bit_array.h"
#include "dispatch/page_format.h"
#include "dispatch/state_layout.h"

namespace ravo {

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
};

// Reads write protection, used marks and redirection bytes from the device's
// status memory. RAVO_OK; RAVO_E_UNSUPPORTED and other failure codes of the
// status-page read.
int32_t LoadStatusMemory(ProgramRun &run);

// Acts on what is pending for page and sets next, the page the pass goes on
// with. RAVO_OK, or the run's failure code.
int32_t VisitPage(ProgramRun &run, int page, int &next);

// Programs the used mark of page and sets it in the working bitmap. RAVO_OK;
// RAVO_E_PORT check failure; RAVO_E_SESSION; RAVO_E_JOB any other
// programming failure.
int32_t ProgramUsedMark(ProgramRun &run, int page);

// Maps a failing programming answer to the run's code: RAVO_E_CHECK gives
// RAVO_E_PORT, RAVO_E_SESSION stays, every other value gives RAVO_E_JOB.
int32_t ProgrammingFailure(int32_t answer);

}  // namespace ravo
