// A file replaced through the mount while the device leaves the bus in the
// middle of a transfer, at every point of the replacement in turn: the
// device then holds the old file, the new one, or both (the new contents
// under a temporary name), and a copy that reported success left the new one.
#include <gtest/gtest.h>

#include <memory>

#include "mounted_bus.h"
#include "tests/common/families.h"
#include "tests/common/packet_bytes.h"
#include "tests/common/unique_rom.h"

namespace mounttest {
namespace {

using testcommon::PacketBytes;
using testcommon::UniqueRom;

using testcommon::kNvram16;
constexpr int kCutPoints = 40;

Bytes Content(int length, uint8_t seed) {
    Bytes bytes;
    for (int i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(seed + i * 11));
    return bytes;
}

const Bytes kOld = Content(30, 1);
const Bytes kNew = Content(70, 2);

struct Replacement {
    int copyStatus = -1;
    std::map<std::string, Bytes> files;  // as the library reads them afterwards
    uint64_t slots = 0;                  // bus time slots the copy took
};

// Mounts a formatted device holding F.1, replaces it with a copy the device
// leaves the bus during, slots of time after the copy began (-1: it stays).
Replacement Replace(int64_t cutAfterSlots) {
    Replacement result;
    trelsim::Rom rom = UniqueRom(kNvram16);
    trelsim::BusDescription description;
    description.devices = {Device(rom, PacketBytes(0, {0xAA, 0x00, 0x80, 0x01, 0, 0, 0, 0}))};
    MountedBus bus(description);
    if (!bus.mount()) return result;
    std::string old = bus.directory() + "/old", replacement = bus.directory() + "/new";
    WriteLocal(old, kOld);
    WriteLocal(replacement, kNew);
    std::string mounted = bus.path(RomText(rom) + "/F.1");
    EXPECT_EQ(RunProgram({"cp", old, mounted}).status, 0);

    bus.server().withDevices([&](const std::vector<trelsim::ModelDevice *> &devices) {
        devices.front()->faults().leaveAfterSlots = cutAfterSlots;
    });
    auto before = bus.server().stats();
    result.copyStatus = RunProgram({"cp", replacement, mounted}).status;
    auto after = bus.server().stats();
    result.slots = (after.characters - after.resets) - (before.characters - before.resets);
    bus.setPresent(rom, true);
    EXPECT_EQ(bus.unmount(), 0) << bus.mountLog();

    LibraryView view(bus.socket());
    EXPECT_TRUE(view.ok());
    result.files = view.files(rom);
    return result;
}

bool IsOneOfTheOutcomes(const std::map<std::string, Bytes> &files) {
    using Files = std::map<std::string, Bytes>;
    if (files == Files{{"F.1", kOld}} || files == Files{{"F.1", kNew}}) return true;
    auto other = std::find_if(files.begin(), files.end(), [](const auto &file) { return file.first != "F.1"; });
    if (other == files.end() || other->second != kNew) return false;
    // The new contents under their temporary name, with or without the old file.
    return files.size() == 1 || (files.size() == 2 && files.count("F.1") && files.at("F.1") == kOld);
}

std::string Describe(const std::map<std::string, Bytes> &files) {
    std::string text;
    for (const auto &[name, content] : files) {
        text += name + (content == kOld ? "(old) " : content == kNew ? "(new) " : "(other) ");
    }
    return text;
}

TEST(CutTest, ReplacementCutAnywhereLeavesTheOldOrTheNewFile) {
    SKIP_WITHOUT_MOUNTS();
    Replacement whole = Replace(-1);
    ASSERT_EQ(whole.copyStatus, 0);
    ASSERT_EQ(whole.files, (std::map<std::string, Bytes>{{"F.1", kNew}}));
    ASSERT_GT(whole.slots, 0u);

    int64_t step = std::max<int64_t>(1, static_cast<int64_t>(whole.slots) / kCutPoints);
    for (int64_t cut = step / 2; cut < static_cast<int64_t>(whole.slots); cut += step) {
        Replacement cutShort = Replace(cut);
        EXPECT_TRUE(IsOneOfTheOutcomes(cutShort.files)) << "cut after " << cut << " slots: " << Describe(cutShort.files);
        if (cutShort.copyStatus == 0) {
            EXPECT_EQ(cutShort.files, (std::map<std::string, Bytes>{{"F.1", kNew}}))
                << "cut after " << cut << " slots reported as written";
        }
    }
}

}  // namespace
}  // namespace mounttest
