// Changes to an EPROM device made through the mount with plain programs.
// Through the default driver: a row of the shared table of EPROM changes
// (tests/support/eprom_scenarios.h, which the client's tests run whole)
// made by `cp`, as a smoke test of the way from a program to the client;
// and what only the mount decides: a file is programmed once, with its
// data, however a shell flushes it; the same contents again program
// nothing; `chmod a-w` protects a file; the room a replacement needs is
// asked at the write. Through the serial driver, which programs no whole
// packets, every change a program makes answers EROFS and leaves data and
// status memory as they were.
#include <gtest/gtest.h>

#include "eprom_mount.h"

namespace mounttest {
namespace {

using jobtest::DirectoryEntry;
using jobtest::EpromImage;
using jobtest::Joined;
using jobtest::Text;

const Bytes kOnePage = Text("ten bytes!");
const Bytes kOld = Text("the old contents");

EpromImage Formatted() { return EpromImage::Formatted(kEprom64); }

struct EpromChange {
    const char *name;
    EpromImage (*before)();
    // "{local}" stands for a local file holding `local`, "{device}" for the
    // device's path in the mount.
    std::vector<std::string> command;
    Bytes local;
    EpromImage (*after)();  // null: changes that only the read-only port is asked to make
};

const EpromChange kChanges[] = {
    // The smoke row: the client replaces a file in one program job.
    {"ReplaceAFile", [] { return jobtest::EpromScenarioNamed("ReplaceAFile").before(); },
     {"cp", "{local}", "{device}/DATA.1"}, jobtest::EpromScenarioNamed("ReplaceAFile").content,
     [] { return jobtest::EpromScenarioNamed("ReplaceAFile").after(); }},
    // The shell's `>` flushes the new file before it holds data: the file is
    // still programmed once, with its data.
    {"ShellRedirectionToANewFile", Formatted, {"bash", "-c", "echo x > {device}/NEW.1"}, {},
     [] {
         EpromImage image = Formatted();
         PutFilePages(image, 1, Text("x\n"));
         MoveRoot(image, 0, 2, DirectoryEntry("NEW ", 1, 1, 1));
         return image;
     }},
    // The same contents again program nothing.
    {"SameContentsAgain", [] { return WithFile(kOld); }, {"cp", "{local}", "{device}/DATA.1"}, kOld,
     [] { return WithFile(kOld); }},
    // A mode without write bits is the file's attribute: the shared row ProtectAFile.
    {"TakeAwayWritePermission", [] { return WithFile(kOld); }, {"chmod", "a-w", "{device}/DATA.1"}, {},
     [] { return jobtest::EpromScenarioNamed("ProtectAFile").after(); }},
    {"NewFile", Formatted, {"cp", "{local}", "{device}/DATA.1"}, kOnePage, nullptr},
    {"MakeADirectory", Formatted, {"mkdir", "{device}/SUB"}, {}, nullptr},
    {"RemoveADirectory", WithSubdirectory, {"rmdir", "{device}/SUB"}, {}, nullptr},
    {"NewFileInASubdirectory", WithSubdirectory, {"cp", "{local}", "{device}/SUB/A.1"}, kOnePage, nullptr},
    {"RemoveAFile", [] { return WithFile(kOld); }, {"rm", "{device}/DATA.1"}, {}, nullptr},
    {"RenameAFile", [] { return WithFile(kOld); }, {"mv", "{device}/DATA.1", "{device}/NEW.2"}, {}, nullptr},
    {"AppendToAnAddFile", [] { return WithOpenAddFile(Text("ABC")); },
     {"dd", "if={local}", "of={device}/LOG.100", "oflag=append", "conv=notrunc", "status=none"}, Text("DEF"), nullptr},
    {"NewAddFile", Formatted, {"cp", "{local}", "{device}/LOG.100"}, Text("ABC"), nullptr},
};

std::vector<EpromChange> Programmed() {
    std::vector<EpromChange> rows;
    for (const EpromChange &change : kChanges) {
        if (change.after) rows.push_back(change);
    }
    return rows;
}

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

INSTANTIATE_TEST_SUITE_P(Changes, ThroughTheDefaultDriver, ::testing::ValuesIn(Programmed()), CaseName);
INSTANTIATE_TEST_SUITE_P(Changes, ThroughTheSerialDriver, ::testing::ValuesIn(kChanges), CaseName);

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
}  // namespace
}  // namespace mounttest
