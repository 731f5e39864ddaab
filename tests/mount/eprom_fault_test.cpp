// EPROM changes through the mount whose program job does not run to its end:
// the device leaves the bus (or loses power) part-way, at points spread over
// the whole change, or stays while its bits refuse to be programmed. The
// failure is reported, a change reported as done is on the device, the
// directory still reads, the files that were there read back intact (or, for
// the changed one, as before or as after), and the free pages shown are the
// device's. An add-file flushed again after a failed append appends every
// byte once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <filesystem>
#include <unistd.h>

#include "eprom_mount.h"

namespace mounttest {
namespace {

using jobtest::DirectoryEntry;
using jobtest::EpromImage;
using jobtest::Text;
using Files = std::map<std::string, Bytes>;  // NAME.EXT, and NAME/ for directories (no content)

constexpr int kCutPoints = 12;

const Bytes kOld = Text("the old contents");
const Bytes kNew = jobtest::Pattern(60, 5);
const Bytes kLogged = Text("ABC");
const Bytes kAppended = Text("appended across the end of the first page");

// DATA.1 on page 1 and the open add-file LOG.100 on page 2.
EpromImage WithFileAndAddFile() {
    EpromImage image = WithFile(kOld);
    Bytes entries = jobtest::Joined({DirectoryEntry("DATA", 1, 1, 1), DirectoryEntry("LOG ", 100, 2, 0)});
    image.putPacket(0, image.root(entries));
    image.putBytes(2, 1, kLogged);
    image.markUsed(2);
    return image;
}

// The files of WithFileAndAddFile, with these bytes appended to the add-file.
Files AddFileWith(const Bytes &appended) { return {{"DATA.1", kOld}, {"LOG.100", jobtest::Joined({kLogged, appended})}}; }

// With the first `count` bytes of kAppended.
Files AddFileWith(std::size_t count) {
    return AddFileWith(Bytes(kAppended.begin(), kAppended.begin() + static_cast<std::ptrdiff_t>(count)));
}

std::vector<Files> EveryAppendedPrefix() {
    std::vector<Files> outcomes;
    for (std::size_t count = 0; count <= kAppended.size(); ++count) outcomes.push_back(AddFileWith(count));
    return outcomes;
}

struct FailedChange {
    const char *name;
    EpromImage (*before)();
    std::vector<std::string> command;  // as RunOnDevice takes it
    Bytes local;
    Files done;                   // the device's files once the change is done
    std::vector<Files> outcomes;  // besides: what a change that failed may leave
};

const FailedChange kFailedChanges[] = {
    {"NewFile", [] { return WithFile(kOld); }, {"cp", "{local}", "{device}/NEW.1"}, kNew,
     {{"DATA.1", kOld}, {"NEW.1", kNew}}, {{{"DATA.1", kOld}}}},
    // The new contents may be left under the temporary name.
    {"ReplaceAFile", [] { return WithFile(kOld); }, {"cp", "{local}", "{device}/DATA.1"}, kNew,
     {{"DATA.1", kNew}},
     {{{"DATA.1", kOld}}, {{"DATA.1", kOld}, {"~NEW.1", kNew}}, {{"~NEW.1", kNew}}}},
    {"MakeADirectory", [] { return WithFile(kOld); }, {"mkdir", "{device}/SUB"}, {},
     {{"DATA.1", kOld}, {"SUB/", {}}},
     {{{"DATA.1", kOld}}}},
    // A failed append leaves the first of its bytes, or none.
    {"AppendToAnAddFile", WithFileAndAddFile,
     {"dd", "if={local}", "of={device}/LOG.100", "oflag=append", "conv=notrunc", "status=none"}, kAppended,
     AddFileWith(kAppended.size()), EveryAppendedPrefix()},
};

void PrintTo(const FailedChange &change, std::ostream *out) { *out << change.name; }

// Names and contents, bytes outside printable text as dots.
std::string Describe(const Files &files) {
    std::string text;
    for (const auto &[name, content] : files) {
        text += name + " \"";
        for (uint8_t byte : content) text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
        text += "\" ";
    }
    return text.empty() ? "no files" : text;
}

class EpromFaultTest : public EpromMountTest {
  protected:
    // The device's files as the mount shows them, subdirectories empty.
    Files FilesInTheMount() {
        Files files;
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(Path(), error)) {
            std::string name = entry.path().filename();
            if (name == ".ravo") continue;
            if (entry.is_directory()) files[name + "/"] = {};
            else files[name] = ReadLocal(entry.path());
        }
        EXPECT_FALSE(error) << "listing " << Path() << ": " << error.message() << "\n" << bus_->mountLog();
        return files;
    }

    ToolRun RunChange(const FailedChange &change) {
        return RunOnDevice(change.command, change.local);
    }

    // Slots of bus time the change takes when nothing fails.
    uint64_t SlotsOfTheWholeChange(const FailedChange &change) {
        StartEprom(change.before());
        auto before = bus_->server().stats();
        ToolRun run = RunChange(change);
        auto after = bus_->server().stats();
        EXPECT_EQ(run.status, 0) << run.err << bus_->mountLog();
        EXPECT_EQ(Describe(FilesInTheMount()), Describe(change.done));
        return (after.characters - after.resets) - (before.characters - before.resets);
    }

    // After a failure: the device is back, its directory reads, and it holds
    // one of the outcomes, the change itself when it was reported as done.
    void ExpectOutcome(const FailedChange &change, bool reportedDone, const std::string &when) {
        Files files = FilesInTheMount();
        if (reportedDone) {
            EXPECT_EQ(Describe(files), Describe(change.done)) << when << ": reported as done";
        } else {
            bool known = files == change.done ||
                         std::find(change.outcomes.begin(), change.outcomes.end(), files) != change.outcomes.end();
            EXPECT_TRUE(known) << when << ": the device holds " << Describe(files);
        }
        ExpectFreePages(FreePages(DeviceImage()), when);
    }
};

class CutPartWay : public EpromFaultTest, public ::testing::WithParamInterface<FailedChange> {};
class ProgrammingRefused : public EpromFaultTest, public ::testing::WithParamInterface<FailedChange> {};

TEST_P(CutPartWay, FailureIsReportedAndTheDeviceStaysReadable) {
    const FailedChange &change = GetParam();
    const uint64_t slots = SlotsOfTheWholeChange(change);
    ASSERT_GT(slots, 0u);
    int64_t step = std::max<int64_t>(1, static_cast<int64_t>(slots) / kCutPoints);
    for (int64_t cut = step / 2; cut < static_cast<int64_t>(slots); cut += step) {
        std::string when = "cut after " + std::to_string(cut) + " of " + std::to_string(slots) + " slots";
        StartEprom(change.before());
        bus_->server().withDevices([&](const std::vector<trelsim::ModelDevice *> &devices) {
            devices.front()->faults().leaveAfterSlots = cut;
        });
        ToolRun run = RunChange(change);
        bus_->setPresent(rom_, true);
        if (run.status != 0) {
            // The device was found gone (ENOENT) or the bus failed (EIO).
            bool reported = run.err.find("No such file or directory") != std::string::npos ||
                            run.err.find("Input/output error") != std::string::npos;
            EXPECT_TRUE(reported) << when << ": " << run.err << bus_->mountLog();
        }
        ExpectOutcome(change, run.status == 0, when);
    }
}

// Every programming pulse leaves the bits at 1: nothing is programmed.
TEST_P(ProgrammingRefused, FailureIsReportedAndNothingChanges) {
    const FailedChange &change = GetParam();
    const EpromImage before = change.before();
    StartEprom(before);
    Files files = FilesInTheMount();
    trelsim::DeviceFaults faults;
    faults.unprogrammableMask = 0xFF;
    faults.unprogrammablePulses = -1;
    SetFaults(faults);
    ToolRun run = RunChange(change);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Input/output error"), std::string::npos) << run.err;
    EXPECT_EQ(jobtest::Differences(before, DeviceImage()), "");
    EXPECT_EQ(Describe(FilesInTheMount()), Describe(files));
    ExpectFreePages(FreePages(before), "after the refusal");
}

std::string CaseName(const ::testing::TestParamInfo<FailedChange> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Changes, CutPartWay, ::testing::ValuesIn(kFailedChanges), CaseName);
INSTANTIATE_TEST_SUITE_P(Changes, ProgrammingRefused, ::testing::ValuesIn(kFailedChanges), CaseName);

// Written and flushed through a descriptor of the test's own, so that the
// same open file is flushed again after a failure.
class AddFileFlushedAgain : public EpromFaultTest {
  protected:
    // Appends to LOG.100; fsync with the fault armed, then close once it is
    // lifted. Both answers, 0 or the errno.
    std::pair<int, int> AppendFsyncClose(const Bytes &appended, const std::function<void()> &arm,
                                         const std::function<void()> &lift) {
        int file = ::open(Path("LOG.100").c_str(), O_WRONLY | O_APPEND);
        EXPECT_GE(file, 0) << std::strerror(errno);
        EXPECT_EQ(::write(file, appended.data(), appended.size()), static_cast<ssize_t>(appended.size()));
        arm();
        int synced = ::fsync(file) == 0 ? 0 : errno;
        lift();
        int closed = ::close(file) == 0 ? 0 : errno;
        return {synced, closed};
    }
};

// A pulse leaves bit 0 at 1: the odd bytes at the start of the append (all
// on the add-file's one page) are programmed, the first even one is left
// half programmed (b reads c) and the append fails there.
TEST_F(AddFileFlushedAgain, AfterAnAppendFailedPartWayAppendsTheRestOnce) {
    for (const Bytes &appended : {Text("acegikmb"), Text("bdf")}) {
        std::string when = "appending " + std::string(appended.begin(), appended.end());
        StartEprom(WithFileAndAddFile());
        trelsim::DeviceFaults faults;
        faults.unprogrammableMask = 0x01;
        faults.unprogrammablePulses = -1;
        auto [synced, closed] = AppendFsyncClose(appended, [&] { SetFaults(faults); }, [&] { SetFaults({}); });
        EXPECT_EQ(synced, EIO) << when;
        EXPECT_EQ(closed, 0) << when << "\n" << bus_->mountLog();
        EXPECT_EQ(Describe(FilesInTheMount()), Describe(AddFileWith(appended))) << when;
        ExpectFreePages(FreePages(DeviceImage()), when);
    }
}

TEST_F(AddFileFlushedAgain, AfterACutAnywhereAppendsEveryByteOnce) {
    const FailedChange &append = kFailedChanges[3];
    ASSERT_STREQ(append.name, "AppendToAnAddFile");
    const uint64_t slots = SlotsOfTheWholeChange(append);
    int64_t step = std::max<int64_t>(1, static_cast<int64_t>(slots) / kCutPoints);
    for (int64_t cut = step / 2; cut < static_cast<int64_t>(slots); cut += step) {
        std::string when = "cut after " + std::to_string(cut) + " of " + std::to_string(slots) + " slots";
        StartEprom(append.before());
        auto [synced, closed] = AppendFsyncClose(
            kAppended,
            [&] {
                bus_->server().withDevices([&](const std::vector<trelsim::ModelDevice *> &devices) {
                    devices.front()->faults().leaveAfterSlots = cut;
                });
            },
            [&] { bus_->setPresent(rom_, true); });
        EXPECT_EQ(closed, 0) << when << " (fsync answered " << synced << ")\n" << bus_->mountLog();
        EXPECT_EQ(Describe(FilesInTheMount()), Describe(AddFileWith(kAppended.size()))) << when;
    }
}

}  // namespace
}  // namespace mounttest
