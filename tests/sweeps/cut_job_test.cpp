// Program jobs of the ravo tool cut part-way: the EPROM device's power fails
// at a chosen programming pulse of the run, on a virtual bus served in this
// process. The failed command keeps the job in a file and names the one
// command that finishes it; with the device back, `ravo resume` programs the
// rest and removes the file. Meanwhile other changes of the device are
// refused, and a job the device changed under is discarded.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "triggered_bus.h"
#include "tests/common/temporary_directory.h"
#include "tests/support/run_tool.h"

namespace sweeps {
namespace {

constexpr char kRom[] = "13665544332211CD";  // 16 pages of EPROM
const std::string kContent(60, 'c');           // three pages

// A virtual bus on a socket whose one device counts programming pulses and
// can lose its power at one of them.
class CuttableBus {
  public:
    CuttableBus(const trelsim::BusDescription &description, const std::string &socket) : bus_(description, socket) {}

    int64_t pulses() {
        int64_t count = 0;
        bus_.withTrigger([&](FaultTrigger &trigger) { count = trigger.pulses(); });
        return count;
    }
    // The power fails at the pulse `at` pulses from now, which programs nothing.
    void cutAtPulse(int64_t at) {
        bus_.withTrigger([&](FaultTrigger &trigger) { trigger.powerFailAtPulse(at, false); });
    }
    // The device is on the bus again.
    void back() {
        bus_.withTrigger([](FaultTrigger &trigger) { trigger.model().faults().leaveAfterSlots = -1; });
    }
    trelsim::BusDescription snapshot() const { return bus_.snapshot(); }

  private:
    TriggeredBus bus_;
};

class CutJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(directory_.path().empty());
        std::ofstream(content_, std::ios::binary) << kContent;
    }

    ToolRun ravo(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--device", socket_});
        RunSetting setting;
        setting.environment = {{"XDG_STATE_HOME", state_}};
        return RunTool(args, "", setting);
    }

    // A formatted device holding the directory /SUB.
    trelsim::BusDescription startingBus() {
        trelsim::BusDescription description;
        description.adapter = trelsim::AdapterModel::Programmer;
        trelsim::DeviceSpec device;
        device.rom = {0x13, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0xCD};
        description.devices.push_back({device, {}});
        CuttableBus bus(description, socket_);
        EXPECT_EQ(ravo({"--yes", "format", kRom}).status, 0);
        EXPECT_EQ(ravo({"mkdir", kRom, "/SUB"}).status, 0);
        return bus.snapshot();
    }

    // The pulses the change's run gives when nothing cuts it.
    int64_t pulsesOfTheChange(const trelsim::BusDescription &start) {
        CuttableBus bus(start, socket_);
        const int64_t before = bus.pulses();
        EXPECT_EQ(ravo(change_).status, 0);
        return bus.pulses() - before;
    }

    testcommon::TemporaryDirectory directory_{"ravo-cut-job"};
    const std::string socket_ = directory_.path() + "/port.sock";
    const std::string state_ = directory_.path() + "/state";
    const std::string content_ = directory_.path() + "/content";
    const std::string kept_ = state_ + "/ravo/" + kRom + ".job";
    const std::vector<std::string> change_ = {"put", kRom, "/SUB/NEW.1", content_};
};

TEST_F(CutJobTest, ACutRunIsKeptAndResumeFinishesIt) {
    const trelsim::BusDescription start = startingBus();
    const int64_t pulses = pulsesOfTheChange(start);
    ASSERT_GT(pulses, 4);
    for (const int64_t at : {pulses / 2, pulses - 1}) {
        SCOPED_TRACE("power failed at pulse " + std::to_string(at) + " of " + std::to_string(pulses));
        CuttableBus bus(start, socket_);
        bus.cutAtPulse(at);
        const ToolRun cut = ravo(change_);
        EXPECT_EQ(cut.status, 1);
        EXPECT_NE(cut.err.find(std::string(kRom) + " left the bus: it no longer answers; the structure on the device "
                                                    "is whole, with part of the changes at most; run \"ravo resume " +
                               kRom + "\" to program the rest (the job is kept in " + kept_ + ")"),
                  std::string::npos)
            << cut.err;
        // Cut part-way: some of the job is programmed.
        EXPECT_NE(bus.snapshot().devices[0].deviceSpec.memory, start.devices[0].deviceSpec.memory);
        struct stat status {};
        ASSERT_EQ(stat(kept_.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);

        bus.back();
        const ToolRun other = ravo({"rm", kRom, "/SUB/NEW.1"});
        EXPECT_EQ(other.status, 1);
        EXPECT_NE(other.err.find("has a program job that was cut part-way, kept in " + kept_), std::string::npos)
            << other.err;

        const ToolRun resumed = ravo({"resume", kRom});
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_EQ(resumed.out, std::string(kRom) + ": finished the kept program job\n");
        EXPECT_FALSE(std::filesystem::exists(kept_));
        EXPECT_EQ(ravo({"cat", kRom, "/SUB/NEW.1"}).out, kContent);
        const ToolRun check = ravo({"--json", "check", kRom});
        EXPECT_TRUE(nlohmann::json::parse(check.out, nullptr, false)["sound"] == true) << check.out;

        const ToolRun again = ravo({"resume", kRom});
        EXPECT_EQ(again.status, 1);
        EXPECT_NE(again.err.find("no program job of " + std::string(kRom) + " is kept: " + kept_ + " does not exist"),
                  std::string::npos)
            << again.err;
    }
}

TEST_F(CutJobTest, AJobTheDeviceChangedUnderIsDiscarded) {
    const trelsim::BusDescription start = startingBus();
    const int64_t pulses = pulsesOfTheChange(start);
    CuttableBus bus(start, socket_);
    bus.cutAtPulse(pulses / 2);
    ASSERT_EQ(ravo(change_).status, 1);
    bus.back();
    // Another change while the kept file is out of the way.
    const std::string aside = directory_.path() + "/aside.job";
    std::filesystem::rename(kept_, aside);
    ASSERT_EQ(ravo({"put", kRom, "/OTH.1", content_}).status, 0);
    std::filesystem::rename(aside, kept_);

    const ToolRun resumed = ravo({"resume", kRom});
    EXPECT_EQ(resumed.status, 1);
    EXPECT_NE(resumed.err.find("failed: the device changed since the program job read it; nothing was programmed; "
                               "the job is discarded: make the changes again (-23)"),
              std::string::npos)
        << resumed.err;
    EXPECT_FALSE(std::filesystem::exists(kept_));
    EXPECT_EQ(ravo({"cat", kRom, "/OTH.1"}).out, kContent);
}

}  // namespace
}  // namespace sweeps
