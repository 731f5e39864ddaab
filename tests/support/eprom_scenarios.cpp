/*
 * Supplies the before and after images of each scenario by replaying the expected page changes on
 * an EpromImage. A row holds plain functions, so its images are built afresh at each call, while
 * the contents are made once with the table. New file pages are taken first and the directory
 * packet moves last, and the page numbers in the rows depend on that order. Pages given up by a
 * change keep their bytes and used marks, so they are not taken again.
 */
#include "tests/support/eprom_scenarios.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace jobtest {

namespace {

// Made when asked, so that tables of other files built before main() can
// take them.
Bytes OnePage() { return Text("ten bytes!"); }
// 60 bytes split as 28 + 28 + 4, which gives the three pages.
Bytes ThreePages() { return Pattern(60, 3); }
Bytes Old() { return Text("the old contents"); }
// 30 bytes take two pages, 28 and 2.
Bytes New() { return Text("new contents, thirty bytes lon"); }
Bytes Logged() { return Text("ABC"); }
Bytes Appended() { return Text("twenty-five fill page one+five"); }  // 25 bytes fill page 1, 5 go on

EpromImage Formatted() { return EpromImage::Formatted(kScenarioFamily); }
EpromImage WithOldFile() { return WithFile(Old()); }
EpromImage WithLog() { return WithOpenAddFile(Logged()); }

// The lambdas capture nothing, since only then do they convert to the function pointers of
// EpromScenario; each starts again from its row's before image.
std::vector<EpromScenario> Rows() {
    return {
        {"NewFileOfOnePage", Formatted, OnePage(),
         [] {
             EpromImage image = Formatted();
             PutFilePages(image, 1, OnePage());
             MoveRoot(image, 0, 2, DirectoryEntry("DATA", 1, 1, 1));
             return image;
         }},
        {"NewFileOfThreePages", Formatted, ThreePages(),
         [] {
             EpromImage image = Formatted();
             PutFilePages(image, 1, ThreePages());
             MoveRoot(image, 0, 4, DirectoryEntry("DATA", 1, 1, 3));
             return image;
         }},
        // The new contents under ~NEW.1 (pages 2 and 3), the old entry out,
        // the new one renamed, all in one program job: the root moves once,
        // with the entry naming the new pages.
        {"ReplaceAFile", WithOldFile, New(),
         [] {
             EpromImage image = WithOldFile();
             PutFilePages(image, 2, New());
             MoveRoot(image, 0, 4, DirectoryEntry("DATA", 1, 2, 2));
             return image;
         }},
        {"MakeADirectory", Formatted, {},
         [] {
             EpromImage image = Formatted();
             image.putPacket(1, {0xAA, 0x00, 'R', 'O', 'O', 'T', 0, 0});
             image.markUsed(1);
             MoveRoot(image, 0, 2, DirectoryEntry("SUB ", 127, 1, 0));
             return image;
         }},
        {"RemoveADirectory", WithSubdirectory, {},
         [] {
             EpromImage image = WithSubdirectory();
             // The subdirectory's packet stays on page 1 with its used mark; the new root on page
             // 2 just no longer names it.
             MoveRoot(image, 0, 2);
             return image;
         }},
        // A change below the root moves the subdirectory's packet, not the root's.
        {"NewFileInASubdirectory", WithSubdirectory, OnePage(),
         [] {
             EpromImage image = WithSubdirectory();
             PutFilePages(image, 2, OnePage());
             const Bytes header = {0xAA, 0x00, 'R', 'O', 'O', 'T', 0};
             // Header, one entry and the continuation 0 make 15 data bytes. The root on page 0
             // still names page 1, which now redirects to 3.
             MoveDirectory(image, 1, 3, Joined({header, DirectoryEntry("A   ", 1, 2, 1), {0}}));
             return image;
         }},
        {"RemoveAFile", WithOldFile, {},
         [] {
             EpromImage image = WithOldFile();
             MoveRoot(image, 0, 2);
             return image;
         }},
        {"RenameAFile", WithOldFile, {},
         [] {
             EpromImage image = WithOldFile();
             MoveRoot(image, 0, 2, DirectoryEntry("NEW ", 2, 1, 1));
             return image;
         }},
        // The attribute is bit 7 of the entry's extension byte.
        {"ProtectAFile", WithOldFile, {},
         [] {
             EpromImage image = WithOldFile();
             MoveRoot(image, 0, 2, DirectoryEntry("DATA", 0x81, 1, 1));
             return image;
         }},
        // Single bytes: page 1 filled to position 28, its link (position 29)
        // to the next free page, the last 5 bytes from position 1 there; no packet.
        {"AppendToAnAddFile", WithLog, Appended(),
         [] {
             EpromImage image = WithLog();
             // ABC fills positions 1 to 3, so the appended bytes start at 4 and end at 28.
             image.putBytes(1, 4, Slice(Appended(), 0, 25));
             image.putBytes(1, 29, {2});
             image.putBytes(2, 1, Slice(Appended(), 25, Appended().size()));
             image.markUsed(2);
             return image;
         },
         true},
        // A new add-file: its first page is taken before the root moves.
        {"NewAddFile", Formatted, Logged(),
         [] {
             EpromImage image = Formatted();
             image.putBytes(1, 1, Logged());
             image.markUsed(1);
             MoveRoot(image, 0, 2, DirectoryEntry("LOG ", 100, 1, 0));
             return image;
         }},
    };
}

}  // namespace

const std::vector<EpromScenario> &EpromScenarios() {
    // Built at the first call and kept for the rest of the run, so references to its rows stay
    // valid.
    static const std::vector<EpromScenario> rows = Rows();
    return rows;
}

const EpromScenario &EpromScenarioNamed(const std::string &name) {
    for (const EpromScenario &scenario : EpromScenarios()) {
        if (name == scenario.name) return scenario;
    }
    ADD_FAILURE() << "no EPROM scenario " << name;
    return EpromScenarios().front();
}

void PutFilePages(EpromImage &image, uint8_t first, const Bytes &content) {
    // Rounds up: 28 bytes give 1 page and 29 give 2, while an empty content still takes one page
    // that holds only its link.
    const std::size_t pages = std::max<std::size_t>(1, (content.size() + 27) / 28);
    for (std::size_t i = 0; i < pages; ++i) {
        Bytes packet = Slice(content, std::min(content.size(), 28 * i), std::min(content.size(), 28 * (i + 1)));
        const auto page = static_cast<uint8_t>(first + i);
        packet.push_back(i + 1 < pages ? static_cast<uint8_t>(page + 1) : 0);
        image.putPacket(page, packet);
        image.markUsed(page);
    }
}

// The packet's checksum is seeded with the new page number, so it is built for that page and not
// copied from the old one, which keeps its former packet.
void MoveDirectory(EpromImage &image, uint8_t from, uint8_t to, const Bytes &packet) {
    image.putPacket(to, packet);
    image.redirect(from, to);
    image.markUsed(to);
}

void MoveRoot(EpromImage &image, uint8_t from, uint8_t to, const Bytes &entries) {
    MoveDirectory(image, from, to, image.root(entries));
}

EpromImage WithFile(const Bytes &content) {
    EpromImage image = EpromImage::Formatted(kScenarioFamily);
    PutFilePages(image, 1, content);
    // The root is rewritten in place, not moved, so page 0 carries no redirection. The 16 bytes of
    // Old count as (16 + 27) / 28 = 1 page.
    image.putPacket(0, image.root(DirectoryEntry("DATA", 1, 1, static_cast<uint8_t>((content.size() + 27) / 28))));
    return image;
}

EpromImage WithOpenAddFile(const Bytes &content) {
    return EpromImage::WithOpenAddFile(kScenarioFamily, "LOG ", content);
}

EpromImage WithSubdirectory() { return EpromImage::WithSubdirectory(kScenarioFamily, "SUB ", 1); }

int FreePages(const EpromImage &image) {
    int free = 0;
    // Pages given up by a move or a removal keep their mark and count as taken; a formatted device
    // has one free page less than its total.
    for (int page = 0; page < image.pages; ++page) free += image.used(page) ? 0 : 1;
    return free;
}

}  // namespace jobtest
