// Writes and deletions interrupted by the device leaving the bus, at points
// spread over the whole operation so that each of its device writes is cut
// in turn: afterwards the structure reads and every file that was on the
// device before is intact.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/common/families.h"
#include "tests/support/virtual_device.h"

namespace filestruct_test {
namespace {

constexpr uint8_t kFamily = testcommon::kNvram64;
constexpr int kCuts = 16;
const std::map<std::string, Bytes> kFilesBefore{{"KEEP.1", Pattern(60, 2)}, {"OLD .2", Pattern(30, 3)}};

using Operation = std::function<int32_t(VirtualDevice &)>;

trelsim::DeviceSpec DeviceWithFiles() {
    trelsim::DeviceSpec deviceSpec;
    {
        VirtualDevice device(DeviceOf(kFamily));
        EXPECT_EQ(RavoFormat(device.session(), device.state()), 1);
        EXPECT_EQ(WriteNewFile(device, "KEEP", 1, kFilesBefore.at("KEEP.1")), 60);
        EXPECT_EQ(WriteNewFile(device, "OLD ", 2, kFilesBefore.at("OLD .2")), 30);
        deviceSpec = device.snapshot();
    }
    deviceSpec.rom = UniqueRom(kFamily);
    return deviceSpec;
}

// Runs prepare, then the operation with the device leaving after `slots`
// bus slots, on a copy of `before`; returns the device as it was left. Every
// copy gets a new number so that nothing of an earlier run is cached.
trelsim::DeviceSpec RunCut(const trelsim::DeviceSpec &before, const Operation &prepare, const Operation &operation,
                           int64_t slots, int64_t *slotsUsed = nullptr) {
    trelsim::DeviceSpec fresh = before;
    fresh.rom = UniqueRom(kFamily);
    VirtualDevice device(fresh);
    EXPECT_GE(prepare(device), 0);
    device.withDevice([&](trelsim::ModelDevice &d) { d.faults().leaveAfterSlots = slots; });
    const int32_t result = operation(device);
    if (slotsUsed != nullptr) {
        EXPECT_GE(result, 0);
    }
    device.withDevice([&](trelsim::ModelDevice &d) {
        if (slotsUsed != nullptr) *slotsUsed = slots - d.faults().leaveAfterSlots;
        d.faults().leaveAfterSlots = -1;
    });
    trelsim::DeviceSpec after = device.snapshot();
    after.rom = UniqueRom(kFamily);
    return after;
}

void ExpectStructureIntact(const trelsim::DeviceSpec &deviceSpec, const std::string &mayGo) {
    VirtualDevice device(deviceSpec);
    const std::vector<std::string> listing = Listing(device);
    for (const std::string &name : listing) {
        EXPECT_EQ(name.rfind("error", 0), std::string::npos) << name;
    }
    for (const auto &[name, content] : kFilesBefore) {
        const bool listed = std::find(listing.begin(), listing.end(), name) != listing.end();
        if (name == mayGo && !listed) continue;
        ASSERT_TRUE(listed) << name;
        const ReadResult read = ReadWholeFile(device, name.substr(0, 4).c_str(), static_cast<uint8_t>(std::stoi(name.substr(5))));
        EXPECT_EQ(read.content, content) << name;
    }
    if (std::find(listing.begin(), listing.end(), "NEW .3") != listing.end()) {
        EXPECT_EQ(ReadWholeFile(device, "NEW ", 3).content, Pattern(70, 4));
    }
}

void CutEveryWriteInTurn(const Operation &prepare, const Operation &operation, const std::string &mayGo) {
    const trelsim::DeviceSpec before = DeviceWithFiles();
    int64_t total = 0;
    RunCut(before, prepare, operation, int64_t{1} << 40, &total);
    ASSERT_GT(total, 0);
    for (int cut = 0; cut < kCuts; ++cut) {
        const int64_t slots = total * cut / kCuts;
        SCOPED_TRACE("device left after " + std::to_string(slots) + " of " + std::to_string(total) + " slots");
        ExpectStructureIntact(RunCut(before, prepare, operation, slots), mayGo);
    }
}

int16_t createdHandle = -1;

TEST(InterruptedWrites, WriteFileCutAtEachDeviceWrite) {
    const Operation prepare = [](VirtualDevice &device) {
        FileEntry entry = Entry("NEW ", 3);
        int16_t maxSize = 0;
        createdHandle = static_cast<int16_t>(RavoCreateFile(device.session(), device.state(), &maxSize, &entry));
        return static_cast<int32_t>(createdHandle);
    };
    const Operation write = [](VirtualDevice &device) {
        const Bytes content = Pattern(70, 4);
        return RavoWriteFile(device.session(), device.state(), createdHandle, content.data(), 70);
    };
    CutEveryWriteInTurn(prepare, write, "");
}

TEST(InterruptedWrites, DeleteFileCutAtEachDeviceWrite) {
    const Operation prepare = [](VirtualDevice &device) { return static_cast<int32_t>(Listing(device).size()); };
    const Operation remove = [](VirtualDevice &device) {
        FileEntry entry = Entry("OLD ", 2);
        return RavoDeleteFile(device.session(), device.state(), &entry);
    };
    CutEveryWriteInTurn(prepare, remove, "OLD .2");
}

}  // namespace
}  // namespace filestruct_test
