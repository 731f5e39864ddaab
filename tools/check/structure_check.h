// The structure check: walks every directory and chain of the current
// device's file structure, through the public operations alone, and finds
// damaged packets, cycles, cross-linked pages, links past the memory, page
// counts that differ from their chains, pages in use marked free, and pages
// marked used that nothing reaches (leaked). On NVRAM and EEPROM the leaked
// pages can be freed in the page bitmap; on EPROM, whose used marks are
// programmed for good, they can only be reported.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ravo_check {

// What holds a page: the root, a subdirectory, a file, or the page bitmap.
struct Owner {
    enum class Role { Root, Directory, File, Bitmap };
    struct Name {
        std::array<uint8_t, 4> name;
        uint8_t extension;  // bits 0-6 of the entry's byte 4
    };
    Role role;
    std::vector<Name> path;  // from the root; empty for the root and the bitmap
};

enum class ProblemKind {
    DamagedPacket,     // the packet of a page does not read (check code or length wrong), or a
                       // raw page of an open add-file is not raw
    BadDirectory,      // a directory packet without its header, or of a length no directory has
    DamagedBitmap,     // the page bitmap does not read or has the wrong shape
    Cycle,             // a chain (or an EPROM redirection) comes back to one of its own pages
    CrossLinked,       // a page reached from two owners
    PastMemory,        // an entry or a link names a page past the device's memory, or page 0
    PageCountDiffers,  // a file's entry counts another number of pages than its chain holds
    MarkedFree,        // a page in use is free in the bitmap: the next write may take it
    Leaked,            // a page marked used that nothing reaches
};

struct Problem {
    ProblemKind kind;
    int page;            // the page concerned
    int owner;           // index into Report::owners; -1 when none
    int otherOwner = -1;  // CrossLinked: the owner that reached the page first
    int expected = 0;    // PageCountDiffers: the entry's count, and
    int found = 0;       // the chain's length
};

struct Report {
    int32_t failure = 0;       // a library result when the device could not be checked at all
    int memoryType = 0;
    int pages = 0;             // data pages of the device
    int pagesInUse = 0;        // marked used in the bitmap
    int directories = 0;       // the root included
    int files = 0;
    std::vector<Owner> owners;
    std::vector<Problem> problems;
    std::vector<int> leaked;   // the pages of the Leaked problems

    bool sound() const { return failure == 0 && problems.empty(); }
    // Only leaked pages, on a memory type whose bitmap can be written.
    bool repairable() const;
};

// The memory types whose bitmap is written as packets (NVRAM, EEPROM).
bool WritableBitmap(int memoryType);

// Checks the current device of the session's port. The state buffer needs
// RAVO_STATE_SIZE bytes; nothing is written to the device.
Report CheckStructure(int32_t session, void *state);

struct Repair {
    int32_t failure = 0;  // a library result when a write failed
    int freed = 0;        // pages freed in the bitmap
    int writes = 0;       // packet writes made (one per bitmap page that changed)
};

// Frees the report's leaked pages in the device's bitmap when the report is
// repairable, reading each bitmap packet afresh just before rewriting it.
// Each write replaces one page's packet and only clears bits of pages
// nothing reaches, so an interruption at any point leaves a sound structure.
Repair RepairLeaks(int32_t session, void *state, const Report &report);

}  // namespace ravo_check
