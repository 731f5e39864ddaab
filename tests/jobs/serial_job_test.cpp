// Program jobs through the serial driver module on an adapter of the virtual
// port. The module has no RavoProgramBlock: it programs single bytes, never
// whole packets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dispatch/state_layout.h"
#include "ravoapi.h"
#include "sim/bus_description.h"
#include "sim/server.h"
#include "tests/common/bus_devices.h"
#include "tests/common/families.h"
#include "tests/common/temporary_directory.h"
#include "tests/common/unique_rom.h"
#include "tests/common/virtual_port.h"
#include "tests/support/eprom_image.h"

namespace jobtest {
namespace {

constexpr uint8_t kFamily = testcommon::kEprom16;
constexpr size_t kJobArea = ravo::kJobAreaOffset;

class SerialJobTest : public ::testing::Test {
  protected:
    void start(const EpromImage &image, trelsim::AdapterModel adapter = trelsim::AdapterModel::Programmer) {
        rom_ = testcommon::UniqueRom(kFamily);
        port_ = std::make_unique<testcommon::VirtualPort>(
            testcommon::Bus({trelsim::DeviceDescription{image.device(rom_), {}}}, adapter), directory_.path() + "/bus.sock");
        handle_ = RavoExtendedStartSession(1, RAVO_PORT_TYPE_SERIAL, nullptr);
        ASSERT_GT(handle_, 0);
        int16_t number[8];
        for (int i = 0; i < 8; ++i) number[i] = rom_[i];
        ASSERT_EQ(RavoRom(handle_, state_.data(), number), 1);
    }

    void TearDown() override {
        if (handle_ > 0) RavoEndSession(handle_);
    }

    EpromImage deviceImage() const { return ImageOf(port_->server().snapshot().devices.at(0).deviceSpec); }
    void *state() { return state_.data(); }

    testcommon::TemporaryDirectory directory_{"ravo-jobs-serial"};
    std::unique_ptr<testcommon::VirtualPort> port_;
    trelsim::Rom rom_{};
    int32_t handle_ = 0;
    Bytes state_ = Bytes(RAVO_STATE_SIZE_WITH_JOBS, 0);
};

EpromImage WithOpenAddFile(const Bytes &content) { return EpromImage::WithOpenAddFile(kFamily, "LOGS", content); }

TEST_F(SerialJobTest, AppendOnlyJobRunsToTheEnd) {
    const Bytes first = Text("ABC");
    const Bytes more = Text("DEFGHIJ");
    start(WithOpenAddFile(first));
    FileEntry entry{{'L', 'O', 'G', 'S'}, 100, 0, 0, 0, {}};
    ASSERT_EQ(RavoCreateProgramJob(handle_, state()), 1);
    const int32_t file = RavoOpenFile(handle_, state(), &entry);
    ASSERT_GE(file, 0);
    ASSERT_EQ(RavoWriteAddFile(handle_, state(), static_cast<int16_t>(file), 1, 0, more.data(), 7), 7);
    ASSERT_EQ(RavoDoProgramJob(handle_, state()), 1);
    EXPECT_EQ(state_[0], 0) << "job closed";

    EpromImage expected = WithOpenAddFile(first);
    expected.putBytes(1, 4, more);
    EXPECT_EQ(Differences(expected, deviceImage()), "");
}

// Without block programming a job that holds a packet is refused before its
// first byte: the device and the job stay as they were.
TEST_F(SerialJobTest, PacketJobIsRefusedBeforeTheFirstByte) {
    start(EpromImage::Formatted(kFamily));
    FileEntry entry{{'D', 'A', 'T', 'A'}, 1, 0, 0, 0, {}};
    int16_t room = 0;
    ASSERT_EQ(RavoCreateProgramJob(handle_, state()), 1);
    const int32_t file = RavoCreateFile(handle_, state(), &room, &entry);
    ASSERT_GE(file, 0);
    const Bytes content = Text("HELLO");
    ASSERT_EQ(RavoWriteFile(handle_, state(), static_cast<int16_t>(file), content.data(), 5), 5);
    const Bytes job = state_;

    EXPECT_EQ(RavoDoProgramJob(handle_, state()), RAVO_E_JOB);
    EXPECT_EQ(state_[0], 1) << "job stays open";
    EXPECT_TRUE(std::equal(job.begin() + kJobArea, job.end(), state_.begin() + kJobArea)) << "job records changed";
    EXPECT_EQ(Differences(EpromImage::Formatted(kFamily), deviceImage()), "");
}

// A powered adapter has no programming level: even a job of single bytes is
// refused before anything is sent to the device.
TEST_F(SerialJobTest, AdapterWithoutProgrammingLevelIsRefused) {
    const EpromImage image = WithOpenAddFile(Text("ABC"));
    start(image, trelsim::AdapterModel::Powered);
    FileEntry entry{{'L', 'O', 'G', 'S'}, 100, 0, 0, 0, {}};
    ASSERT_EQ(RavoCreateProgramJob(handle_, state()), 1);
    const int32_t file = RavoOpenFile(handle_, state(), &entry);
    ASSERT_GE(file, 0);
    const Bytes more = Text("DEF");
    ASSERT_EQ(RavoWriteAddFile(handle_, state(), static_cast<int16_t>(file), 1, 0, more.data(), 3), 3);
    const Bytes job = state_;

    EXPECT_EQ(RavoDoProgramJob(handle_, state()), RAVO_E_JOB);
    EXPECT_EQ(state_[0], 1) << "job stays open";
    EXPECT_TRUE(std::equal(job.begin() + kJobArea, job.end(), state_.begin() + kJobArea)) << "job records changed";
    EXPECT_EQ(Differences(image, deviceImage()), "");
}

}  // namespace
}  // namespace jobtest
