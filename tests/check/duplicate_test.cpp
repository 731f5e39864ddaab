// A file or directory listed twice: two entries whose chains start at one
// page. On EPROM a move programs both directories' new packets before it
// redirects either, and the redirection that adds the entry before the one
// that takes it out; cut between them, the packet without the old entry
// waits in a page nothing reaches. The check names that entry as the copy,
// and the repair takes it out through a program job. Images are written out
// from the format rules, the repaired ones too.
#include <functional>
#include <string>

#include "device_images.h"
#include "tests/common/program_by_bytes.h"
#include "tests/common/unique_rom.h"

namespace checktest {
namespace {

using jobtest::EpromImage;
using ravo_check::ProblemKind;
using ravo_check::Report;

const Bytes kSubHeader = {0xAA, 0x00, 'R', 'O', 'O', 'T', 0x00};
const Bytes kData = Joined({jobtest::Pattern(12, 4), {0}});

// A 16-page EPROM device whose root lists /SUB on page 1 and `entries`, as
// it was before a move; pages 0 and 1 used, and `pages` besides.
EpromImage Before(const Bytes &entries, std::initializer_list<uint8_t> pages, uint8_t continuation = 0) {
    EpromImage image = EpromImage::Formatted(0x13);
    image.putPacket(0, image.root(Joined({DirectoryEntry("SUB ", 127, 1, 0), entries}), continuation));
    image.putPacket(1, Joined({kSubHeader, {0}}));
    image.markUsed(1);
    for (uint8_t page : pages) image.markUsed(page);
    return image;
}

// The move into /SUB of `moved`, cut after /SUB's redirection to page 3:
// the root's packet without the entry (`rootWithout`) waits in page 4 when
// `removalReady`.
EpromImage CutMove(EpromImage image, const Bytes &moved, const Bytes &rootWithout, bool removalReady = true) {
    image.putPacket(3, Joined({kSubHeader, moved, {0}}));
    image.markUsed(3);
    image.redirect(1, 3);
    if (removalReady) {
        image.putPacket(4, rootWithout);
        image.markUsed(4);
    }
    return image;
}

// /DATA.1 on page 2, moved into /SUB.
EpromImage MovedFile(bool removalReady = true) {
    EpromImage image = Before(DirectoryEntry("DATA", 1, 2, 1), {2});
    image.putPacket(2, kData);
    return CutMove(image, DirectoryEntry("DATA", 1, 2, 1), image.root(DirectoryEntry("SUB ", 127, 1, 0)),
                   removalReady);
}

// The same when /DATA.1 is the only entry of the root's second packet, on
// page 7: its removal links the root's full first packet past page 7.
EpromImage MovedLastEntry() {
    const Bytes first = Joined({DirectoryEntry("A   ", 1, 5, 1), DirectoryEntry("B   ", 1, 6, 1)});
    EpromImage image = Before(first, {2, 5, 6, 7}, 7);
    image.putPacket(2, kData);
    for (uint8_t page : {5, 6}) image.putPacket(page, kData);
    image.putPacket(7, Joined({DirectoryEntry("DATA", 1, 2, 1), {0}}));
    const Bytes rootWithout = image.root(Joined({DirectoryEntry("SUB ", 127, 1, 0), first}));
    return CutMove(image, DirectoryEntry("DATA", 1, 2, 1), rootWithout);
}

// /MOVD on page 2, a directory holding a file, moved into /SUB.
EpromImage MovedDirectory() {
    EpromImage image = Before(DirectoryEntry("MOVD", 127, 2, 0), {2, 5});
    image.putPacket(2, Joined({kSubHeader, DirectoryEntry("F   ", 1, 5, 1), {0}}));
    image.putPacket(5, kData);
    return CutMove(image, DirectoryEntry("MOVD", 127, 2, 0), image.root(DirectoryEntry("SUB ", 127, 1, 0)));
}

// The repair's program job: the root's packet without the copy, moved to
// the lowest free page since page 0 is used, and page 0 redirected there.
EpromImage Repaired(EpromImage image, const Bytes &rootWithout, uint8_t to) {
    image.putPacket(to, rootWithout);
    image.markUsed(to);
    image.redirect(0, to);
    return image;
}

class DuplicateTest : public CheckTest {
  protected:
    void SetUp() override {
        CheckTest::SetUp();
        ASSERT_NE(control_.setProgramBlock, nullptr) << "the driver variant must export RavoProgramBlock";
        control_.setProgramBlock(&testcommon::ProgramBlockByBytes);
    }

    // The repair as the tool makes it: the removal inside a program job.
    int32_t removeCopies(const Report &report) {
        if (RavoCreateProgramJob(handle_, state()) != 1) return RAVO_E_JOB;
        const int32_t r = ravo_check::RemoveDuplicateCopies(handle_, state(), report).failure;
        if (r != 0) return r;
        return RavoDoProgramJob(handle_, state());
    }
};

TEST_F(DuplicateTest, ACutMoveNamesTheCopyAndTheRepairTakesItOut) {
    struct Case {
        const char *name;
        std::function<EpromImage()> image;
        Expected problem;
        std::string copy;  // "" when the check cannot tell
        bool removable;
        std::function<EpromImage()> repaired;  // null: the repair is refused
        std::vector<int> spentAfter = {};
    };
    const Bytes rootWithout = EpromImage::Formatted(0x13).root(DirectoryEntry("SUB ", 127, 1, 0));
    const Case cases[] = {
        {"a file", [] { return MovedFile(); }, {ProblemKind::Duplicate, 2, "/SUB/DATA.1", "/DATA.1"}, "/DATA.1",
         true, [&] { return Repaired(MovedFile(), rootWithout, 5); }, {4}},
        {"the only entry of a later directory packet", [] { return MovedLastEntry(); },
         {ProblemKind::Duplicate, 2, "/SUB/DATA.1", "/DATA.1"}, "/DATA.1", true,
         [] {
             const EpromImage cut = MovedLastEntry();
             const Bytes waiting = cut.page(4);  // the packet the cut move had ready
             return Repaired(cut, Bytes(waiting.begin() + 1, waiting.begin() + 1 + waiting[0]), 8);
         },
         {4, 7}},
        {"a file whose removal was not ready yet", [] { return MovedFile(false); },
         {ProblemKind::Duplicate, 2, "/SUB/DATA.1", "/DATA.1"}, "", false, nullptr},
        {"a directory that holds a file", [] { return MovedDirectory(); },
         {ProblemKind::Duplicate, 2, "/SUB/MOVD", "/MOVD"}, "/MOVD", false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const EpromImage image = c.image();
        trelsim::ModelDevice &device = use(image.device(testcommon::UniqueRom(image.family)));
        const Report found = check();
        ASSERT_EQ(Found(found), std::vector<Expected>{c.problem});
        const ravo_check::Problem &problem = found.problems.front();
        EXPECT_EQ(OwnerPath(found, problem.copy), c.copy);
        EXPECT_EQ(problem.copyRemovable, c.removable);
        EXPECT_EQ(found.duplicatesRemovable(), c.repaired != nullptr);
        if (!c.repaired) {
            EXPECT_EQ(ravo_check::RemoveDuplicateCopies(handle_, state(), found).failure, RAVO_E_UNSUPPORTED);
            EXPECT_EQ(jobtest::Differences(image, jobtest::ImageOf(device.snapshot())), "");
            continue;
        }
        ASSERT_EQ(removeCopies(found), 1);
        EXPECT_EQ(jobtest::Differences(c.repaired(), jobtest::ImageOf(device.snapshot())), "");
        const Report after = check();
        EXPECT_TRUE(after.sound()) << Found(after).size();
        EXPECT_EQ(after.spent, c.spentAfter);
    }
}

// NVRAM and EEPROM keep no trace of which directory a move was leaving:
// both entries stay.
TEST_F(DuplicateTest, WithoutATraceBothEntriesStay) {
    NvramImage image(0x06);
    image.markUsed({1, 2});
    image.putChain({2}, 0x20);
    image.putDirectory(1, DirectoryEntry("DATA", 1, 2, 1));
    image.putRoot(Joined({DirectoryEntry("SUB ", 127, 1, 0), DirectoryEntry("DATA", 1, 2, 1)}));
    trelsim::ModelDevice &device = use(image.device());
    const Report found = check();
    ASSERT_EQ(Found(found), (std::vector<Expected>{{ProblemKind::Duplicate, 2, "/SUB/DATA.1", "/DATA.1"}}));
    EXPECT_EQ(found.problems.front().copy, -1);
    EXPECT_FALSE(found.duplicatesRemovable());
    EXPECT_FALSE(found.repairable());
    EXPECT_EQ(ravo_check::RemoveDuplicateCopies(handle_, state(), found).failure, RAVO_E_UNSUPPORTED);
    EXPECT_EQ(device.snapshot().memory, image.memory);
}

}  // namespace
}  // namespace checktest
