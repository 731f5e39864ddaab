// The mount's filesystem on an EPROM device behind a port that can program
// (the slot-level test driver with block programming), without the kernel:
// changes reach the device as program jobs when the file is flushed, a
// replaced file keeps one entry, and an add-file grows by appending.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>

#include "bus_filesystem.h"
#include "job_bus.h"

namespace {

using jobtest::Bytes;
using jobtest::EpromImage;
using jobtest::Text;

constexpr uint8_t kEpromType3 = 0x0B;  // 64 pages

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

}  // namespace
