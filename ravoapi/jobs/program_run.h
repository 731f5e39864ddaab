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
//
// Each redirection byte makes one directory packet's change visible at once.
// Those that add entries go first, those that take entries away last, so that
// a run cut between them leaves a file moved between directories in both at
// worst, never in neither.
#pragma once

#include <cstdint>

#include "dispatch/bit_array.h"
#include "dispatch/page_format.h"
#include "dispatch/state_layout.h"

namespace ravo {

enum class RunPhase { NewPages, PagesInUse, AddingRedirections, MixedRedirections, RemovingRedirections };

// What the redirection of a page does to the entries its directory shows.
enum class EntryChange : uint8_t {
    Adds,     // adds entries, or changes none (also every page that is not a directory packet)
    Mixed,    // adds some and takes some away
    Removes,  // only takes entries away
};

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
    EntryChange entryChange[kDevicePages] = {};     // what the redirection of p does to its directory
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

// Checks that the device still holds what the job read from it, before
// anything is programmed: every used mark is one the job knows of, every
// packet the job read gives the same bytes (or, once the run changed it, the
// bytes the run left), and every add-file page the job extends still holds
// the bytes the job read. Needs the status memory loaded. RAVO_OK;
// RAVO_E_CHANGED; the failures of the page reads.
int32_t CheckDeviceUnchanged(ProgramRun &run);

// Fingerprint of the packet that page gives once its pending redirection is
// programmed: the packet at the end of the job's moves and the device's
// redirections.
uint32_t RedirectedFingerprint(const ProgramRun &run, int page);

// Sorts every pending redirection by what it does to the entries of its
// directory (the packet the device gives now against the job's), into
// run.entryChange. RAVO_OK.
int32_t ClassifyRedirections(ProgramRun &run);

// Acts on what is pending for page when it belongs to this phase. RAVO_OK,
// or the run's failure code.
int32_t VisitPage(ProgramRun &run, int page, RunPhase phase);

// Checks, before anything is programmed, that the port can program what the
// plan needs: whole packets (RavoProgramBlock) and programming pulses at all.
// RAVO_OK; RAVO_E_JOB it cannot; RAVO_E_SESSION.
int32_t CheckProgrammingCapability(int32_t handle, void *buffer, bool needsPackets);

// Programs the used mark of page and sets it in the working bitmap and the
// job's; the job's record of the used marks on the device
// (jobBaseBitmap) gets it before the pulse. RAVO_OK; RAVO_E_PORT check failure; RAVO_E_SESSION; RAVO_E_JOB any
// other programming failure.
int32_t ProgramUsedMark(ProgramRun &run, int page);

// Maps a failing programming answer to the run's code: RAVO_E_CHECK gives
// RAVO_E_PORT, RAVO_E_SESSION stays, every other value gives RAVO_E_JOB.
int32_t ProgrammingFailure(int32_t answer);

}  // namespace ravo
