// Program jobs through the serial driver modules on an adapter of the virtual
// port: the serial driver (port type 1) on the passive programmer, which has
// no RavoProgramBlock and so programs single bytes, never whole packets; and
// the fast serial driver (port type 5) on the active adapter, which programs
// both.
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

// A driver and its adapter with and without programming pulses.
struct JobPort {
    const char *name;
    int16_t portType;
    trelsim::AdapterModel programming, withoutPulses;
    bool packets;  // whole packets can be programmed
};
const JobPort kJobPorts[] = {
    {"serial_passive", RAVO_PORT_TYPE_SERIAL, trelsim::AdapterModel::Programmer, trelsim::AdapterModel::Powered, false},
    {"fast_active", 5, trelsim::AdapterModel::Active, trelsim::AdapterModel::Active, true},
};

enum class Pulses { Given, None };

class SerialJobTest : public ::testing::TestWithParam<JobPort> {
  protected:
    void start(const EpromImage &image, Pulses pulses = Pulses::Given) {
        rom_ = testcommon::UniqueRom(kFamily);
        trelsim::BusDescription description =
            testcommon::Bus({trelsim::DeviceDescription{image.device(rom_), {}}},
                            pulses == Pulses::Given ? GetParam().programming : GetParam().withoutPulses);
        description.active.programmingVoltage = pulses == Pulses::Given;
        port_ = std::make_unique<testcommon::VirtualPort>(description, directory_.path() + "/bus.sock");
        handle_ = RavoExtendedStartSession(1, GetParam().portType, nullptr);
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

TEST_P(SerialJobTest, AppendOnlyJobRunsToTheEnd) {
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
// first byte: the device and the job stay as they were. With it the file is
// programmed, the root moved off its used page.
TEST_P(SerialJobTest, PacketJobRunsOnlyWithBlockProgramming) {
    start(EpromImage::Formatted(kFamily));
    FileEntry entry{{'D', 'A', 'T', 'A'}, 1, 0, 0, 0, {}};
    int16_t room = 0;
    ASSERT_EQ(RavoCreateProgramJob(handle_, state()), 1);
    const int32_t file = RavoCreateFile(handle_, state(), &room, &entry);
    ASSERT_GE(file, 0);
    const Bytes content = Text("HELLO");
    ASSERT_EQ(RavoWriteFile(handle_, state(), static_cast<int16_t>(file), content.data(), 5), 5);
    const Bytes job = state_;

    if (GetParam().packets) {
        ASSERT_EQ(RavoDoProgramJob(handle_, state()), 1);
        EpromImage expected = EpromImage::Formatted(kFamily);
        Bytes packet = content;
        packet.push_back(0);  // the end of the file's chain
        expected.putPacket(1, packet);
        expected.markUsed(1);
        expected.putPacket(2, expected.root(DirectoryEntry("DATA", 1, 1, 1)));
        expected.redirect(0, 2);
        expected.markUsed(2);
        EXPECT_EQ(Differences(expected, deviceImage()), "");
        return;
    }
    EXPECT_EQ(RavoDoProgramJob(handle_, state()), RAVO_E_JOB);
    EXPECT_EQ(state_[0], 1) << "job stays open";
    EXPECT_TRUE(std::equal(job.begin() + kJobArea, job.end(), state_.begin() + kJobArea)) << "job records changed";
    EXPECT_EQ(Differences(EpromImage::Formatted(kFamily), deviceImage()), "");
}

// A powered adapter has no programming level, nor an active adapter without
// its programming voltage: even a job of single bytes is refused before
// anything is sent to the device.
TEST_P(SerialJobTest, AdapterWithoutProgrammingLevelIsRefused) {
    const EpromImage image = WithOpenAddFile(Text("ABC"));
    start(image, Pulses::None);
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

INSTANTIATE_TEST_SUITE_P(Ports, SerialJobTest, ::testing::ValuesIn(kJobPorts),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jobtest
