// A device whose directory chain runs in a cycle: the listing must end with
// a failure instead of starting over for ever.
#include <vector>

#include "sim/bus_description.h"
#include "support/slot_bus.h"
#include "tests/common/families.h"

namespace hostile {
namespace {

// 256 pages of 32 bytes, memory type 1: a cycle reaches more records than
// the listing position can count.
constexpr uint8_t kLargeNvramFamily = testcommon::kNvram256;
constexpr uint8_t kCyclePage = 5;
constexpr int kCallBound = 1000;

class CyclicDirectory : public nettest::SlotBusTest {};

TEST_F(CyclicDirectory, ListingEndsWithDamagedStructure) {
    trelsim::DeviceSpec deviceSpec;
    deviceSpec.rom = {kLargeNvramFamily, 0xC7, 0x11, 0x22, 0x33, 0x44, 0x55, 0};
    deviceSpec.rom[7] = trelsim::RomCrc8(deviceSpec.rom.data(), 7);
    trelsim::ModelDevice &formatted = add(deviceSpec);
    makeCurrent(deviceSpec.rom);
    ASSERT_EQ(RavoFormat(handle_, state()), 1);

    // The root's continuation byte (its packet's last data byte) names a
    // page whose four entries are followed by a continuation to itself.
    uint8_t root[29] = {};
    const int32_t rootLength = RavoReadPacket(handle_, state(), 0, root, sizeof root);
    ASSERT_GT(rootLength, 0);
    root[rootLength - 1] = kCyclePage;
    ASSERT_EQ(RavoWritePacket(handle_, state(), 0, root, static_cast<int16_t>(rootLength)), rootLength);
    std::vector<uint8_t> page;
    for (const char *name : {"LOOP", "ROUN", "CIRC", "RING"}) {
        page.insert(page.end(), name, name + 4);
        page.insert(page.end(), {1, 0, 1});  // extension 1, start page 0, one page
    }
    page.push_back(kCyclePage);
    ASSERT_EQ(RavoWritePacket(handle_, state(), kCyclePage, page.data(), static_cast<int16_t>(page.size())), 29);

    // The damaged image on a device of its own number, so that no cached
    // page of the formatted one answers for it.
    trelsim::DeviceSpec damaged = formatted.snapshot();
    damaged.rom[1] = 0xC8;
    damaged.rom[7] = trelsim::RomCrc8(damaged.rom.data(), 7);
    add(damaged);
    makeCurrent(damaged.rom);

    FileEntry entry{};
    int32_t r = RavoFirstFile(handle_, state(), &entry);
    int calls = 1;
    while ((r == RAVO_FILE_DELIVERED || r == 1) && calls < kCallBound) {
        r = RavoNextFile(handle_, state(), &entry);
        ++calls;
    }
    EXPECT_EQ(r, RAVO_E_UNSUPPORTED) << "after " << calls << " calls";
}

}  // namespace
}  // namespace hostile
