// Changes to an EPROM device made through the mount with plain programs:
// through the default driver each one is programmed as the format rules lay
// it out (new packets on free pages, a changed directory packet moved to the
// lowest free page and its old page redirected there, used marks) and the
// free pages shown follow; through the serial driver each one answers EROFS
// and leaves data and status memory as they were.
#include <gtest/gtest.h>

#include "eprom_mount.h"

namespace mounttest {
namespace {

using jobtest::DirectoryEntry;
using jobtest::EpromImage;
using jobtest::Text;

const Bytes kOnePage = Text("ten bytes!");
const Bytes kThreePages = jobtest::Pattern(60, 3);
const Bytes kOld = Text("the old contents");
const Bytes kNew = Text("new contents, thirty bytes lon");
const Bytes kLogged = Text("ABC");
const Bytes kAppended = Text("twenty-five fill page one+five");  // 25 bytes fill page 1, 5 go on

Bytes Slice(const Bytes &bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes &part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// The directory packet of a page rewritten on page `to`: its old page is
// redirected there and `to` is marked used.
void MoveDirectory(EpromImage &image, uint8_t from, uint8_t to, const Bytes &packet) {
    image.putPacket(to, packet);
    image.redirect(from, to);
    image.markUsed(to);
}

// The root with these entries, rewritten on page `to`.
void MoveRoot(EpromImage &image, uint8_t from, uint8_t to, const Bytes &entries = {}) {
    MoveDirectory(image, from, to, image.root(entries));
}

struct EpromChange {
    const char *name;
    EpromImage (*before)();
    // "{local}" stands for a local file holding `local`, "{device}" for the
    // device's path in the mount.
    std::vector<std::string> command;
    Bytes local;
    EpromImage (*after)();
};

const EpromChange kChanges[] = {
    {"NewFileOfOnePage", [] { return EpromImage::Formatted(kEprom64); }, {"cp", "{local}", "{device}/DATA.1"}, kOnePage,
     [] {
         EpromImage image = EpromImage::Formatted(kEprom64);
         PutFilePages(image, 1, kOnePage);
         MoveRoot(image, 0, 2, DirectoryEntry("DATA", 1, 1, 1));
         return image;
     }},
    {"NewFileOfThreePages", [] { return EpromImage::Formatted(kEprom64); }, {"cp", "{local}", "{device}/DATA.1"},
     kThreePages,
     [] {
         EpromImage image = EpromImage::Formatted(kEprom64);
         PutFilePages(image, 1, kThreePages);
         MoveRoot(image, 0, 4, DirectoryEntry("DATA", 1, 1, 3));
         return image;
     }},
    // The new contents under ~NEW.1 (pages 2 and 3), the old entry out, the
    // new one renamed, all in one program job: the root moves once, with
    // the entry naming the new pages.
    {"ReplaceAFile", [] { return WithFile(kOld); }, {"cp", "{local}", "{device}/DATA.1"}, kNew,
     [] {
         EpromImage image = WithFile(kOld);
         PutFilePages(image, 2, kNew);
         MoveRoot(image, 0, 4, DirectoryEntry("DATA", 1, 2, 2));
         return image;
     }},
    {"MakeADirectory", [] { return EpromImage::Formatted(kEprom64); }, {"mkdir", "{device}/SUB"}, {},
     [] {
         EpromImage image = EpromImage::Formatted(kEprom64);
         image.putPacket(1, {0xAA, 0x00, 'R', 'O', 'O', 'T', 0, 0});
         image.markUsed(1);
         MoveRoot(image, 0, 2, DirectoryEntry("SUB ", 127, 1, 0));
         return image;
     }},
    {"RemoveADirectory", WithSubdirectory, {"rmdir", "{device}/SUB"}, {},
     [] {
         EpromImage image = WithSubdirectory();
         MoveRoot(image, 0, 2);
         return image;
     }},
    // A change below the root moves the subdirectory's packet, not the root's.
    {"NewFileInASubdirectory", WithSubdirectory, {"cp", "{local}", "{device}/SUB/A.1"}, kOnePage,
     [] {
         EpromImage image = WithSubdirectory();
         PutFilePages(image, 2, kOnePage);
         Bytes packet = {0xAA, 0x00, 'R', 'O', 'O', 'T', 0};
         packet = Joined({packet, DirectoryEntry("A   ", 1, 2, 1), {0}});
         MoveDirectory(image, 1, 3, packet);
         return image;
     }},
    {"RemoveAFile", [] { return WithFile(kOld); }, {"rm", "{device}/DATA.1"}, {},
     [] {
         EpromImage image = WithFile(kOld);
         MoveRoot(image, 0, 2);
         return image;
     }},
    {"RenameAFile", [] { return WithFile(kOld); }, {"mv", "{device}/DATA.1", "{device}/NEW.2"}, {},
     [] {
         EpromImage image = WithFile(kOld);
         MoveRoot(image, 0, 2, DirectoryEntry("NEW ", 2, 1, 1));
         return image;
     }},
    // The attribute is bit 7 of the entry's extension byte.
    {"TakeAwayWritePermission", [] { return WithFile(kOld); }, {"chmod", "a-w", "{device}/DATA.1"}, {},
     [] {
         EpromImage image = WithFile(kOld);
         MoveRoot(image, 0, 2, DirectoryEntry("DATA", 0x81, 1, 1));
         return image;
     }},
    // Single bytes: page 1 filled to position 28, its link (position 29) to
    // the next free page, the last 5 bytes from position 1 there; no packet.
    {"AppendToAnAddFile", [] { return WithOpenAddFile(kLogged); },
     {"dd", "if={local}", "of={device}/LOG.100", "oflag=append", "conv=notrunc", "status=none"}, kAppended,
     [] {
         EpromImage image = WithOpenAddFile(kLogged);
         image.putBytes(1, 4, Slice(kAppended, 0, 25));
         image.putBytes(1, 29, {2});
         image.putBytes(2, 1, Slice(kAppended, 25, kAppended.size()));
         image.markUsed(2);
         return image;
     }},
    // A new add-file: its first page is taken before the root moves.
    {"NewAddFile", [] { return EpromImage::Formatted(kEprom64); }, {"cp", "{local}", "{device}/LOG.100"}, kLogged,
     [] {
         EpromImage image = EpromImage::Formatted(kEprom64);
         image.putBytes(1, 1, kLogged);
         image.markUsed(1);
         MoveRoot(image, 0, 2, DirectoryEntry("LOG ", 100, 1, 0));
         return image;
     }},
    // The shell's `>` flushes the new file before it holds data: the file is
    // still programmed once, with its data.
    {"ShellRedirectionToANewFile", [] { return EpromImage::Formatted(kEprom64); },
     {"bash", "-c", "echo x > {device}/NEW.1"}, {},
     [] {
         EpromImage image = EpromImage::Formatted(kEprom64);
         PutFilePages(image, 1, Text("x\n"));
         MoveRoot(image, 0, 2, DirectoryEntry("NEW ", 1, 1, 1));
         return image;
     }},
    // The same contents again program nothing.
    {"SameContentsAgain", [] { return WithFile(kOld); }, {"cp", "{local}", "{device}/DATA.1"}, kOld,
     [] { return WithFile(kOld); }},
};

// The row's name stands for it in messages.
void PrintTo(const EpromChange &change, std::ostream *out) { *out << change.name; }

class EpromChangeTest : public EpromMountTest, public ::testing::WithParamInterface<EpromChange> {
  protected:
    ToolRun Run() { return RunOnDevice(GetParam().command, GetParam().local); }
};

class ThroughTheDefaultDriver : public EpromChangeTest {};
class ThroughTheSerialDriver : public EpromChangeTest {};

TEST_P(ThroughTheDefaultDriver, ChangeIsProgrammedByTheFormatRules) {
    StartEprom(GetParam().before());
    ToolRun run = Run();
    ASSERT_EQ(run.status, 0) << run.err << bus_->mountLog();
    const EpromImage expected = GetParam().after();
    EXPECT_EQ(jobtest::Differences(expected, DeviceImage()), "");
    ExpectFreePages(FreePages(expected), "after the change");
}

TEST_P(ThroughTheSerialDriver, ChangeIsReadOnlyAndLeavesTheDevice) {
    const EpromImage before = GetParam().before();
    StartEprom(before, true);
    ToolRun run = Run();
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Read-only file system"), std::string::npos) << run.err;
    EXPECT_EQ(jobtest::Differences(before, DeviceImage()), "");
    ExpectFreePages(FreePages(before), "after the refusal");
}

std::string CaseName(const ::testing::TestParamInfo<EpromChange> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Changes, ThroughTheDefaultDriver, ::testing::ValuesIn(kChanges), CaseName);

// A replacement on EPROM takes the new contents' pages and one more, for
// the root's packet, which the one program job of the replacement moves
// once: with exactly that many free pages it is programmed, with one page
// too few the write is refused before anything is programmed.
TEST_F(EpromMountTest, AReplacementNeedsRoomForItsContentsAndTheRootsNewPacket) {
    for (const bool roomForBoth : {true, false}) {
        SCOPED_TRACE(roomForBoth ? "two pages free" : "one page free");
        EpromImage before = WithFile(kOld);
        for (uint8_t page = 2; page < (roomForBoth ? 62 : 63); ++page) before.markUsed(page);
        StartEprom(before);
        ToolRun run = RunOnDevice({"cp", "{local}", "{device}/DATA.1"}, kOnePage);
        if (roomForBoth) {
            ASSERT_EQ(run.status, 0) << run.err << bus_->mountLog();
            EpromImage expected = before;
            PutFilePages(expected, 62, kOnePage);
            MoveRoot(expected, 0, 63, DirectoryEntry("DATA", 1, 62, 1));
            EXPECT_EQ(jobtest::Differences(expected, DeviceImage()), "");
        } else {
            EXPECT_NE(run.status, 0);
            EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
            EXPECT_EQ(jobtest::Differences(before, DeviceImage()), "");
            EXPECT_EQ(Stdout({"cat", Path("DATA.1")}), std::string(kOld.begin(), kOld.end()));
        }
        bus_.reset();
    }
}

// The example bus's 16-page EPROM device: `echo x > NEW.1` takes the pages
// one 2-byte file needs, its own and the root's new packet.
TEST_F(EpromMountTest, ShellRedirectionOnTheExampleDeviceTakesTwoPages) {
    trelsim::DeviceDescription demo = DemoDevice(kEprom16);
    const EpromImage before = jobtest::ImageOf(demo.deviceSpec);
    rom_ = demo.deviceSpec.rom;
    Start(Bus({demo}, trelsim::AdapterModel::Programmer));
    ToolRun run = RunOnDevice({"bash", "-c", "echo x > {device}/NEW.1"}, {});
    ASSERT_EQ(run.status, 0) << run.err << bus_->mountLog();
    EpromImage expected = before;
    PutFilePages(expected, 2, Text("x\n"));
    MoveRoot(expected, 0, 3, Joined({DirectoryEntry("LOG ", 100, 1, 0), DirectoryEntry("NEW ", 1, 2, 1)}));
    const EpromImage after = DeviceImage();
    EXPECT_EQ(jobtest::Differences(expected, after), "");
    EXPECT_EQ(FreePages(before) - FreePages(after), 2);
}
INSTANTIATE_TEST_SUITE_P(Changes, ThroughTheSerialDriver, ::testing::ValuesIn(kChanges), CaseName);

}  // namespace
}  // namespace mounttest
