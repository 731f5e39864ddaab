// The mount's filesystem on an EPROM device behind a port that can program
// (the slot-level test driver with block programming), without the kernel:
// changes reach the device as program jobs when the file is flushed, a
// replaced file keeps one entry, an add-file grows by appending, and a job
// that meets a device another program changed meanwhile programs nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bus_filesystem.h"
#include "tests/common/families.h"
#include "tests/support/job_bus.h"

namespace {

using jobtest::Bytes;
using jobtest::EpromImage;
using jobtest::Text;

constexpr uint8_t kEpromType3 = testcommon::kEprom64;

class MountJobTest : public jobtest::JobBusTest {
  protected:
    void SetUp() override {
        JobBusTest::SetUp();
        if (HasFatalFailure()) return;
        addEprom(EpromImage::Formatted(kEpromType3));
        rom_ = current();
        // The mount takes the port with a session of its own.
        RavoEndSession(handle_);
        session_ = std::make_unique<ravo_mount::Session>(ravo_mount::PortChoice{1, nettest::kSlotPortType});
        filesystem_ = std::make_unique<ravo_mount::BusFilesystem>(*session_, ravo_mount::MountSettings{});
    }

    void TearDown() override {
        if (session_) readBack();
        JobBusTest::TearDown();
    }

    // Ends the mount and reads through a session of the test's own, with the
    // page cache emptied, so that what it reads comes from the device.
    void readBack() {
        filesystem_.reset();
        session_.reset();
        handle_ = RavoExtendedStartSession(1, nettest::kSlotPortType, nullptr);
        makeCurrent(rom_);
        createJob();
        makeCurrent(rom_);
    }

    std::string path(const std::string &name) { return "/" + ravo_mount::RomText(rom_) + "/" + name; }

    std::vector<std::string> listed(const std::string &directory) {
        std::vector<std::string> names;
        EXPECT_EQ(filesystem_->readdir(path(directory), &names), 0) << directory;
        return names;
    }

    // Another program on the same bus, with a state buffer of its own: a
    // file of the subdirectory written in a program job of its own, as
    // `ravo put` does.
    void otherProgramWrites(const char *subdirectory, const char *name, const Bytes &content) {
        handle_ = session_->handle();
        std::fill(state(), state() + RAVO_STATE_SIZE_WITH_JOBS, uint8_t{0});
        makeCurrent(rom_);
        ASSERT_EQ(createJob(), 1);
        enterSubdirectory(subdirectory);
        ASSERT_EQ(writeFile(name, 1, content), static_cast<int32_t>(content.size()));
        ASSERT_EQ(runJob(), 1);
        std::fill(state(), state() + RAVO_STATE_SIZE_WITH_JOBS, uint8_t{0});  // the program ends
    }

    // Opens (or creates), writes at offset, flushes; the flush's answer.
    int writeAndFlush(const std::string &name, const Bytes &data, int flags, off_t offset = 0) {
        ravo_mount::OpenHandle *handle = nullptr;
        int opened = (flags & O_CREAT) ? filesystem_->create(path(name), &handle)
                                       : filesystem_->open(path(name), flags, &handle);
        if (opened != 0) return opened;
        int written = filesystem_->write(handle, reinterpret_cast<const char *>(data.data()), data.size(), offset);
        int flushed = written < 0 ? written : filesystem_->flush(handle);
        filesystem_->release(handle);
        return flushed;
    }

    trelsim::Rom rom_{};
    std::unique_ptr<ravo_mount::Session> session_;
    std::unique_ptr<ravo_mount::BusFilesystem> filesystem_;
};

TEST_F(MountJobTest, NewFileIsProgrammedWhenFlushed) {
    EpromImage before = deviceImage();
    ravo_mount::OpenHandle *handle = nullptr;
    ASSERT_EQ(filesystem_->create(path("DATA.1"), &handle), 0);
    const Bytes content = Text("programmed at the flush");
    ASSERT_EQ(filesystem_->write(handle, reinterpret_cast<const char *>(content.data()), content.size(), 0),
              static_cast<int>(content.size()));
    EXPECT_EQ(jobtest::Differences(before, deviceImage()), "") << "written before the flush";
    ASSERT_EQ(filesystem_->flush(handle), 0);
    filesystem_->release(handle);
    EXPECT_NE(jobtest::Differences(before, deviceImage()), "");

    readBack();
    EXPECT_EQ(readFile("DATA", 1), content);
}

TEST_F(MountJobTest, ReplacedFileKeepsOneEntry) {
    ASSERT_EQ(writeAndFlush("DATA.1", Text("old"), O_CREAT), 0);
    ASSERT_EQ(writeAndFlush("DATA.1", Text("new contents"), O_WRONLY | O_TRUNC), 0);

    readBack();
    EXPECT_EQ(readFile("DATA", 1), Text("new contents"));
    int32_t code = 0;
    readFile("~NEW", 1, &code);
    EXPECT_EQ(code, RAVO_E_ADDRESS) << "the temporary name is gone";
}

TEST_F(MountJobTest, AddFileGrowsByAppending) {
    ASSERT_EQ(writeAndFlush("LOG.100", Text("abc"), O_CREAT), 0);
    EXPECT_EQ(writeAndFlush("LOG.100", Text("XYZ"), O_WRONLY, 0), -EPERM) << "programmed bytes stay";
    ASSERT_EQ(writeAndFlush("LOG.100", Text("def"), O_WRONLY | O_APPEND, 3), 0);

    readBack();
    // An open add-file reads as whole pages, erased after its last byte.
    Bytes expected = Text("abcdef");
    expected.resize(28, 0xFF);
    int32_t code = 0;
    EXPECT_EQ(readFile("LOG ", 100, &code), expected) << code;
}

// Runs an action when a step whose text starts so begins, once.
class StepHook : public ravo_mount::ProgressObserver {
  public:
    StepHook(std::string prefix, std::function<void()> action) : prefix_(std::move(prefix)), action_(std::move(action)) {}
    void begin(const std::string &what, long, const char *) override {
        if (action_ && what.rfind(prefix_, 0) == 0) std::exchange(action_, nullptr)();
    }
    void advance(long) override {}
    void end() override {}

  private:
    std::string prefix_;
    std::function<void()> action_;
};

// A formatted device whose root holds two empty subdirectories, SUB on page
// 1 and OTHR on page 2; a subdirectory's header names its parent, the root
// on page 0.
EpromImage WithTwoSubdirectories() {
    EpromImage image = EpromImage::Formatted(kEpromType3);
    Bytes entries = jobtest::DirectoryEntry("SUB ", 127, 1, 1);
    const Bytes other = jobtest::DirectoryEntry("OTHR", 127, 2, 1);
    entries.insert(entries.end(), other.begin(), other.end());
    image.putPacket(0, image.root(entries));
    for (uint8_t page : {1, 2}) {
        image.putPacket(page, {0xAA, 0x00, 'R', 'O', 'O', 'T', 0, 0});
        image.markUsed(page);
    }
    return image;
}

// The mount has collected its change of /SUB in a program job and is about
// to run it when another program writes /OTHR/TOOL.1 in a job of its own:
// the mount's run finds the device changed and programs nothing. The flush
// answers ESTALE with the cause in the log, no job is left open, the other
// program's file stays, the mount reads the device afresh (the /OTHR it had
// listed shows the new file), and the file written through the mount is not
// written later at the release, against what it had read; written again, it
// lands beside the other program's.
TEST_F(MountJobTest, AJobThatMeetsAnotherProgramsChangeProgramsNothing) {
    filesystem_.reset();
    session_.reset();
    handle_ = RavoExtendedStartSession(1, nettest::kSlotPortType, nullptr);
    addEprom(WithTwoSubdirectories());
    rom_ = current();
    RavoEndSession(handle_);
    session_ = std::make_unique<ravo_mount::Session>(ravo_mount::PortChoice{1, nettest::kSlotPortType});
    filesystem_ = std::make_unique<ravo_mount::BusFilesystem>(*session_, ravo_mount::MountSettings{});
    EXPECT_EQ(listed("OTHR"), std::vector<std::string>{});

    const Bytes theirs = Text("written by another program");
    EpromImage afterTheirs(kEpromType3);
    StepHook hook("programming", [&] {
        otherProgramWrites("OTHR", "TOOL", theirs);
        afterTheirs = deviceImage();
    });
    session_->setProgress(hook);
    const Bytes ours = Text("written through the mount");
    ravo_mount::OpenHandle *handle = nullptr;
    ASSERT_EQ(filesystem_->create(path("SUB/DATA.1"), &handle), 0);
    ASSERT_EQ(filesystem_->write(handle, reinterpret_cast<const char *>(ours.data()), ours.size(), 0),
              static_cast<int>(ours.size()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(filesystem_->flush(handle), -ESTALE);
    filesystem_->release(handle);
    const std::string log = testing::internal::GetCapturedStderr();
    session_->setProgress(ravo_mount::SilentProgress());

    EXPECT_NE(log.find(ravo_mount::ResultTextOf(RAVO_E_CHANGED)), std::string::npos) << log;
    EXPECT_EQ(static_cast<const uint8_t *>(session_->state())[0], 0) << "the mount's program job is discarded";
    EXPECT_EQ(jobtest::Differences(afterTheirs, deviceImage()), "") << "nothing of the mount's job is programmed";
    EXPECT_EQ(listed("OTHR"), std::vector<std::string>{"TOOL.1"});
    EXPECT_EQ(listed("SUB"), std::vector<std::string>{}) << "the refused file is gone";

    ASSERT_EQ(writeAndFlush("SUB/DATA.1", ours, O_CREAT), 0);
    readBack();
    enterSubdirectory("SUB ");
    EXPECT_EQ(readFile("DATA", 1), ours);
    enterSubdirectory("OTHR");
    EXPECT_EQ(readFile("TOOL", 1), theirs);
}

}  // namespace
