// The structure check: walks every directory and chain of the current
// device's file structure, through the public operations alone, and finds
// damaged packets, cycles, cross-linked pages, files or directories listed
// twice, links past the memory, page counts that differ from their chains,
// names the library refuses, pages in use marked free, and pages marked used
// that nothing reaches (leaked). On NVRAM and EEPROM the leaked pages can be
// freed in the page bitmap. On EPROM, whose used marks are programmed for
// good, the pages that removals, replacements and interrupted program jobs
// leave used are counted as spent, not reported as problems; the used pages
// that hold nothing a program job leaves stay leaked.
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
    // Entries (files and subdirectories): the 7 bytes as stored, the owner
    // of the directory holding it, the page whose packet holds it (where its
    // redirections lead), its offset in that packet, and the page of the
    // directory packet before that one (-1 in the directory's first packet).
    std::array<uint8_t, 7> entry{};
    int directory = -1;
    int entryPage = -1;
    int entryOffset = 0;
    int previousPage = -1;
};

enum class ProblemKind {
    DamagedPacket,     // the packet of a page does not read (check code or length wrong), or a
                       // raw page of an open add-file is not raw
    BadDirectory,      // a directory packet without its header, or of a length no directory has
    DamagedBitmap,     // the page bitmap does not read or has the wrong shape
    Cycle,             // a chain (or an EPROM redirection) comes back to one of its own pages
    CrossLinked,       // a page reached from two owners
    Duplicate,         // two entries whose chains start at the same page: one file, or one
                       // directory, listed twice (a move cut short between its directories)
    BadName,           // an entry whose name the library refuses (blank, or a byte no name holds)
    PastMemory,        // an entry or a link names a page past the device's memory, or page 0
    PageCountDiffers,  // a file's entry counts another number of pages than its chain holds
    MarkedFree,        // a page in use is free in the bitmap: the next write may take it
    Leaked,            // a page marked used that nothing reaches (on EPROM: and that holds
                       // nothing a program job leaves)
};

struct Problem {
    ProblemKind kind;
    int page;            // the page concerned (BadName, Duplicate: the entry's start page)
    int owner;           // index into Report::owners; -1 when none
    int otherOwner = -1;  // CrossLinked, Duplicate: the owner that reached the page first
    int expected = 0;    // PageCountDiffers: the entry's count, and
    int found = 0;       // the chain's length
    // Duplicate: the owner whose entry the interrupted change was taking out
    // (its directory's packet without that entry waits, programmed, in a
    // spent page), -1 when the device does not tell; and whether the
    // library can take it out (a file, or an empty directory, whose name it
    // accepts).
    int copy = -1;
    bool copyRemovable = false;
    // Leaked on EPROM: the page is erased. A job leaves that only for an
    // add-file page whose bytes were all written erased, which the check
    // cannot tell from a used mark programmed alone.
    bool erased = false;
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
    std::vector<int> spent;    // EPROM: used pages nothing reaches that hold what a job leaves
                               // (a packet, add-file bytes, a redirection); not problems

    bool sound() const { return failure == 0 && problems.empty(); }
    // Only leaked pages, on a memory type whose bitmap can be written.
    bool repairable() const;
    // EPROM: a duplicate whose copy the library can take out, and no damage
    // beside duplicates, leaked pages and refused names.
    bool duplicatesRemovable() const;
};

// The memory types whose bitmap is written as packets (NVRAM, EEPROM).
bool WritableBitmap(int memoryType);

// True for a name the library accepts (taken without case).
bool AllowedName(const std::array<uint8_t, 4> &name);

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

struct CopyRemoval {
    int32_t failure = 0;  // a library result when a removal failed
    int removed = 0;      // entries taken out
};

// Takes out, in the program job the caller opened for the current EPROM
// device and programs afterwards, each duplicate's copy that the report
// names as removable: the file's entry (its attribute cleared first) or the
// empty directory, with the library's own operations, from the directory
// that holds it. Programmed pages stay used, so the chain the other entry
// lists is not touched. The port's current directory is the root afterwards.
// RAVO_E_UNSUPPORTED, and nothing done, when the report allows no removal.
CopyRemoval RemoveDuplicateCopies(int32_t session, void *state, const Report &report);

}  // namespace ravo_check
