// The structure check on damaged images: each case damages one thing of a
// sound device and names the problems the check must report, with the page
// and the owner it was reached from.
#include <functional>
#include <string>

#include "device_images.h"
#include "tests/common/unique_rom.h"

namespace checktest {
namespace {

using ravo_check::ProblemKind;
using ravo_check::Report;

using K = ProblemKind;

// A sound 16-page device: /FILE.1 on pages 1 and 2, /SUB on page 3 holding
// /SUB/INNR.2 on page 4. `change` damages it before the root and bitmap are
// written.
NvramImage Sound16(const std::function<void(NvramImage &, Bytes &rootEntries)> &change = {}) {
    // Pages 0 to 4 end up in use: the root on page 0, the file on 1 and 2, the directory on 3 and
    // its file on 4. Cases that need more pages take them from 5 up.
    NvramImage image(0x06);
    image.markUsed({1, 2, 3, 4});
    image.putChain({1, 2}, 0x10);
    image.putDirectory(3, DirectoryEntry("INNR", 2, 4, 1));
    image.putChain({4}, 0x40);
    // An entry is seven bytes: four of name, then the extension, the first page and the page
    // count. Extension 127 makes it a directory, listed here with a count of 0.
    Bytes entries = Joined({DirectoryEntry("FILE", 1, 1, 2), DirectoryEntry("SUB ", 127, 3, 0)});
    // Runs ahead of putRoot so that changed entries or used marks get into what putRoot writes. A
    // case that alters them after Sound16 has returned must call putRoot again.
    if (change) change(image, entries);
    image.putRoot(entries);
    return image;
}

struct DamageCase {
    const char *name;
    // A function rather than a finished device, so that each image is built when its case runs and
    // not while the static table is initialised.
    std::function<trelsim::DeviceSpec()> device;
    // The whole report in the order the check gives it: kind, page, owner and, where two owners
    // claim a page, the one that reached it first.
    std::vector<Expected> problems;
};

const DamageCase kDamage[] = {
    {"sound", [] { return Sound16().device(); }, {}},
    {"a packet whose check code is for another page",
     [] {
         return Sound16([](NvramImage &image, Bytes &) {
                    // Byte 30 of page 2, offset 94. In a full packet the length, 28 data bytes and
                    // the link fill bytes 0 to 29, so the check code starts here and the contents
                    // stay as they were.
                    image.memory[2 * 32 + 30] ^= 0x01;
                }).device();
     },
     {{K::DamagedPacket, 2, "/FILE.1"}}},
    {"a file chain that comes back to its first page",
     [] {
         return Sound16([](NvramImage &image, Bytes &) {
                    // A packet's last byte links to the next page, with 0 ending the chain. Here
                    // page 2 links to 1, giving 1, 2, 1.
                    image.putPacket(2, Joined({jobtest::Pattern(28, 1), {1}}));
                }).device();
     },
     {{K::Cycle, 1, "/FILE.1"}}},
    {"a directory chain that comes back to its own page",
     [] {
         NvramImage image = Sound16();
         // The three added pages are all reached, so they must be marked; otherwise MarkedFree
         // problems would join the cycle.
         image.markUsed({5, 6, 7});
         image.putChain({6}, 0x60);
         image.putChain({7}, 0x70);
         image.putPacket(5, Joined({DirectoryEntry("BACK", 5, 7, 1), {5}}));
         // The root's header and three entries fill its 28 data bytes, so BACK goes on page 5, the
         // root's second page. That page then links to itself.
         image.putRoot(Joined({DirectoryEntry("FILE", 1, 1, 2), DirectoryEntry("SUB ", 127, 3, 0),
                             DirectoryEntry("LAST", 4, 6, 1)}),
                       5);
         return image.device();
     },
     {{K::Cycle, 5, "/"}}},
    {"a subdirectory entry that names the root",
     [] {
         return Sound16([](NvramImage &image, Bytes &) {
                    // UP is a directory entry whose first page is 0, the root's own. This is
                    // expected as a cycle, not as a directory listed twice.
                    image.putDirectory(3, Joined({DirectoryEntry("INNR", 2, 4, 1), DirectoryEntry("UP  ", 127, 0, 0)}));
                }).device();
     },
     {{K::Cycle, 0, "/SUB/UP"}}},
    {"a file listed twice, in two directories",
     [] {
         return Sound16([](NvramImage &image, Bytes &) {
                    // MOVD.1 repeats both the first page and the page count of FILE.1, which makes
                    // it a duplicate. A differing count or a start further down the chain is a
                    // cross-link, as the TWIN cases show.
                    image.putDirectory(3, Joined({DirectoryEntry("INNR", 2, 4, 1), DirectoryEntry("MOVD", 1, 1, 2)}));
                }).device();
     },
     {{K::Duplicate, 1, "/SUB/MOVD.1", "/FILE.1"}}},
    {"a directory listed twice",
     [] {
         return Sound16([](NvramImage &, Bytes &entries) {
                    entries = Joined({entries, DirectoryEntry("SUB2", 127, 3, 0)});
                }).device();
     },
     {{K::Duplicate, 3, "/SUB2", "/SUB"}}},
    {"two entries naming one first page with different page counts",
     [] {
         return Sound16([](NvramImage &, Bytes &entries) {
                    // Same first page as FILE.1 but a count of 1 against 2, so the two entries
                    // cannot be the same file listed twice.
                    entries = Joined({entries, DirectoryEntry("TWIN", 1, 1, 1)});
                }).device();
     },
     {{K::CrossLinked, 1, "/TWIN.1", "/FILE.1"}}},
    {"names the library refuses: blank, and 0 bytes",
     [] {
         NvramImage image = Sound16();
         image.markUsed({5, 6, 7});
         image.putChain({5}, 0x50);
         image.putChain({6}, 0x60);
         // Written as raw bytes: a name of four zeros, extension 3, first page 6, count 1. The
         // report shows the zero bytes as question marks.
         image.putPacket(7, Joined({Bytes{0, 0, 0, 0, 3, 6, 1}, {0}}));  // the root's second packet
         image.putRoot(Joined({DirectoryEntry("FILE", 1, 1, 2), DirectoryEntry("SUB ", 127, 3, 0),
                             DirectoryEntry("    ", 1, 5, 1)}),
                       7);
         return image.device();
     },
     {{K::BadName, 5, "/    .1"}, {K::BadName, 6, "/????.3"}}},
    {"two files that share a page",
     [] {
         return Sound16([](NvramImage &, Bytes &entries) {
                    // TWIN.1 starts on page 2, the second page of FILE.1. Its count of 1 fits the
                    // chain from there, so only the sharing is reported.
                    entries = Joined({entries, DirectoryEntry("TWIN", 1, 2, 1)});
                }).device();
     },
     {{K::CrossLinked, 2, "/TWIN.1", "/FILE.1"}}},
    {"an entry and a link past the memory",
     [] {
         return Sound16([](NvramImage &image, Bytes &entries) {
                    // Pages run from 0 to 15, so 16 is the first number out of range. The bad link
                    // to 200 is expected first because FILE.1 comes before FAR.1 in the root.
                    entries = Joined({entries, DirectoryEntry("FAR ", 1, 16, 1)});
                    image.putPacket(2, Joined({jobtest::Pattern(28, 1), {200}}));
                }).device();
     },
     {{K::PastMemory, 200, "/FILE.1"}, {K::PastMemory, 16, "/FAR.1"}}},
    {"an entry that counts more pages than its chain",
     [] {
         // Index 6 is the last byte of the first entry, the page count of FILE.1. It now says 3
         // while the chain holds 2 pages.
         return Sound16([](NvramImage &, Bytes &entries) { entries[6] = 3; }).device();
     },
     {{K::PageCountDiffers, 1, "/FILE.1"}}},
    {"a subdirectory without its header",
     [] {
         return Sound16([](NvramImage &image, Bytes &) {
                    // The header starts with 0x55 where a directory has 0xAA. The check does not
                    // follow the entries behind it, so page 4 stays marked with nothing leading to
                    // it and is reported as leaked.
                    image.putPacket(3, Joined({{0x55, 0x00, 'R', 'O', 'O', 'T', 0x00}, DirectoryEntry("INNR", 2, 4, 1), {0}}));
                }).device();
     },
     {{K::BadDirectory, 3, "/SUB"}, {K::Leaked, 4, ""}}},
    {"pages marked used that nothing reaches",
     [] {
         NvramImage image = Sound16();
         image.markUsed({7, 8, 9, 15});
         // Sound16 has already written a bitmap without the new marks, so the root is written
         // again to bring them in.
         image.putRoot(Joined({DirectoryEntry("FILE", 1, 1, 2), DirectoryEntry("SUB ", 127, 3, 0)}));
         return image.device();
     },
     {{K::Leaked, 7, ""}, {K::Leaked, 8, ""}, {K::Leaked, 9, ""}, {K::Leaked, 15, ""}}},
    {"pages in use marked free",
     [] {
         NvramImage image = Sound16();
         // Leaves out pages 2 and 4, which the two files still use. The problem names the file
         // that reaches each page.
         image.used = {0, 1, 3};
         image.putRoot(Joined({DirectoryEntry("FILE", 1, 1, 2), DirectoryEntry("SUB ", 127, 3, 0)}));
         return image.device();
     },
     {{K::MarkedFree, 2, "/FILE.1"}, {K::MarkedFree, 4, "/SUB/INNR.2"}}},
    {"a file on a page of the bitmap file",
     [] {
         NvramImage image(0x0A);
         image.markUsed({2});
         image.putRoot(DirectoryEntry("OVER", 1, 2, 2));
         // The chain runs 2, 1 and so agrees with the entry's count of 2. The overlap with the
         // bitmap file on page 1 is then the only problem.
         image.putPacket(2, Joined({jobtest::Pattern(28, 2), {1}}));  // links on into the bitmap file
         return image.device();
     },
     {{K::CrossLinked, 1, "/OVER.1", "bitmap"}}},
    {"a bitmap file of the wrong length",
     [] {
         NvramImage image(0x0A);
         image.putRoot({});
         // The last 0 is the link and the one before it an extra data byte, making the file one
         // byte too long. It has to follow putRoot, which writes the bitmap itself.
         image.putPacket(1, Joined({image.bitmapBytes(), {0, 0}}));
         return image.device();
     },
     {{K::DamagedBitmap, 1, "bitmap"}}},
    {"a device never formatted", [] { return NvramImage(0x06).device(); }, {{K::DamagedPacket, 0, "/"}}},
};

class DamageTest : public CheckTest {};

TEST_F(DamageTest, ReportsWhatIsDamagedAndWhere) {
    for (const DamageCase &c : kDamage) {
        SCOPED_TRACE(c.name);
        use(c.device());
        const Report report = check();
        // Damage is a finding, not a failure: the check must finish on every image in the table.
        EXPECT_EQ(report.failure, 0);
        // Compares the full list, so an additional problem or a different order fails the case
        // too.
        EXPECT_EQ(Found(report), c.problems);
        EXPECT_EQ(report.sound(), c.problems.empty());
    }
}

TEST_F(DamageTest, CountsDirectoriesFilesAndUsedPages) {
    use(Sound16().device());
    const Report report = check();
    EXPECT_EQ(report.pages, 16);
    EXPECT_EQ(report.pagesInUse, 5);
    // The root counts as a directory beside /SUB.
    EXPECT_EQ(report.directories, 2);
    EXPECT_EQ(report.files, 2);
}

TEST_F(DamageTest, DevicesWithoutAFileStructureAreRefused) {
    trelsim::DeviceSpec deviceSpec;
    deviceSpec.rom = testcommon::UniqueRom(0x20);  // 8-byte pages, read only
    use(deviceSpec);
    EXPECT_EQ(check().failure, RAVO_E_NOT_SERVED);
}

// EPROM: the used marks of status memory are the bitmap; a page whose
// redirection byte is programmed is reached with the page it leads to. Used
// pages that nothing reaches are spent when they hold what a program job
// programs before a used mark (a packet, add-file bytes, a redirection), as
// removals and replacements leave them, and leaked otherwise.
TEST_F(DamageTest, EpromUsedMarksAndRedirectionsCount) {
    struct Case {
        const char *name;
        std::function<jobtest::EpromImage()> image;
        std::vector<Expected> problems;
        // The defaults let a case leave out the lists it expects to be empty.
        std::vector<int> spent = {};
        std::vector<int> erased = {};  // leaked pages that are erased
    };
    const Case cases[] = {
        {"a root moved to page 5 by a redirection",
         [] {
             jobtest::EpromImage image = jobtest::EpromImage::Formatted(0x13);
             image.putPacket(5, image.root(DirectoryEntry("DATA", 1, 6, 1)));
             // Page 0 stays in use as the way to page 5, where the current root is read.
             image.redirect(0, 5);
             image.putPacket(6, Joined({jobtest::Pattern(10, 3), {0}}));
             for (uint8_t page : {5, 6}) image.markUsed(page);
             return image;
         },
         {}},
        {"an open add-file of raw pages",
         [] {
             jobtest::EpromImage image = jobtest::EpromImage::Formatted(0x13);
             image.putPacket(0, image.root(DirectoryEntry("LOGS", 100, 3, 0)));
             image.putBytes(3, 1, jobtest::Pattern(28, 9));
             // Byte 29 is the link, right after the 28 data bytes at 1 to 28. Byte 0 is left
             // unprogrammed, and page 4 has no link yet because it is the open end.
             image.putBytes(3, 29, {4});
             image.putBytes(4, 1, jobtest::Pattern(5, 9));
             for (uint8_t page : {3, 4}) image.markUsed(page);
             return image;
         },
         {}},
        {"a used mark that nothing reaches",
         [] {
             jobtest::EpromImage image = jobtest::EpromImage::Formatted(0x09);
             image.markUsed(2);
             return image;
         },
         {{K::Leaked, 2, ""}},
         {},
         {2}},
        {"the removal of a file, an open add-file and a subdirectory changed once",
         [] {
             // The root had DATA.1 on page 1, LOGS.100 on page 2 and OLD on
             // page 3, redirected to 4; without them it moved to page 5.
             jobtest::EpromImage image = jobtest::EpromImage::Formatted(0x13);
             image.putPacket(0, image.root(Joined({DirectoryEntry("DATA", 1, 1, 1), DirectoryEntry("LOGS", 100, 2, 0),
                                                 DirectoryEntry("OLD ", 127, 3, 0)})));
             image.putPacket(1, Joined({jobtest::Pattern(20, 1), {0}}));
             image.putBytes(2, 1, jobtest::Pattern(9, 2));
             image.putPacket(3, {0xAA, 0x00, 'R', 'O', 'O', 'T', 0x00, 0x00});
             image.putPacket(4, Joined({{0xAA, 0x00, 'R', 'O', 'O', 'T', 0x00}, DirectoryEntry("GONE", 2, 6, 1), {0}}));
             image.redirect(3, 4);
             image.putPacket(5, image.root());
             // From here the empty root on page 5 replaces the one on page 0, so nothing leads to
             // pages 1, 2, 3, 4 and 6. Page 5 is reached and is therefore not among the spent
             // pages.
             image.redirect(0, 5);
             image.putPacket(6, Joined({jobtest::Pattern(3, 6), {0}}));
             for (uint8_t page : {1, 2, 3, 4, 5, 6}) image.markUsed(page);
             return image;
         },
         {},
         {1, 2, 3, 4, 6}},
        {"used marks beside what a job leaves: an erased page and one of bytes that are no packet",
         [] {
             jobtest::EpromImage image = jobtest::EpromImage::Formatted(0x13);
             // These bytes start at byte 0, unlike add-file bytes, which start at 1, and they form
             // no packet. Page 8 is therefore leaked without being erased, and only page 7 is
             // expected in the erased list.
             image.putBytes(8, 0, {0x05, 0x11, 0x22});
             image.markUsed(7);
             image.markUsed(8);
             return image;
         },
         {{K::Leaked, 7, ""}, {K::Leaked, 8, ""}},
         {},
         {7}},
        {"the removal of a file on a device of four pages",
         [] {
             jobtest::EpromImage image = jobtest::EpromImage::Formatted(0x09);
             image.putPacket(0, image.root(DirectoryEntry("DATA", 1, 1, 1)));
             image.putPacket(1, Joined({jobtest::Pattern(5, 1), {0}}));
             image.putPacket(2, image.root());
             image.redirect(0, 2);
             image.markUsed(1);
             image.markUsed(2);
             return image;
         },
         {},
         {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const jobtest::EpromImage image = c.image();
        use(image.device(testcommon::UniqueRom(image.family)));
        const Report report = check();
        EXPECT_EQ(Found(report), c.problems);
        // Spent pages are listed apart from the problems, so a device that has them can still be
        // sound.
        EXPECT_EQ(report.spent, c.spent);
        std::vector<int> erased;
        for (const auto &problem : report.problems)
            if (problem.erased) erased.push_back(problem.page);
        EXPECT_EQ(erased, c.erased);
        EXPECT_EQ(report.sound(), c.problems.empty());
        EXPECT_FALSE(report.repairable()) << "EPROM used marks are programmed for good";
    }
}

}  // namespace
}  // namespace checktest
