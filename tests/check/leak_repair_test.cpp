// Freeing leaked pages: the bitmap packet that holds their bits is written
// again with them cleared and nothing else changes; a repair cut short at
// any transfer leaves a structure whose only problem is leaked pages.
#include "device_images.h"

namespace checktest {
namespace {

using ravo_check::ProblemKind;
using ravo_check::Repair;
using ravo_check::Report;

// A formatted device with /DATA.1 on the first free pages and `leaked`
// pages marked used as well.
NvramImage WithLeaks(uint8_t family, std::initializer_list<int> leaked) {
    NvramImage image(family);
    const int first = image.pages == 16 ? 1 : image.pages == 64 ? 2 : 3;
    image.putChain({first, first + 1}, 0x30);
    image.markUsed({first, first + 1});
    image.markUsed(leaked);
    image.putRoot(DirectoryEntry("DATA", 1, static_cast<uint8_t>(first), 2));
    return image;
}

// The same device as a sound repair leaves it.
NvramImage Repaired(uint8_t family) { return WithLeaks(family, {}); }

Bytes Memory(trelsim::ModelDevice &device) { return device.snapshot().memory; }

class RepairTest : public CheckTest {
  protected:
    Repair repair(const Report &report) { return ravo_check::RepairLeaks(handle_, state(), report); }
};

TEST_F(RepairTest, RewritesOnlyTheBitmapPacketsThatHoldLeakedPages) {
    struct Case {
        const char *name;
        uint8_t family;
        std::initializer_list<int> leaked;
        int writes;
    } const cases[] = {
        {"bitmap in the root's header", 0x06, {7, 8, 9, 15}, 1},
        {"one-page bitmap file", 0x0A, {10, 11, 63}, 1},
        {"two-page bitmap file, leaks in both", 0x0C, {5, 250}, 2},
        {"two-page bitmap file, leaks in the second", 0x0C, {224, 250}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        trelsim::ModelDevice &device = use(WithLeaks(c.family, c.leaked).device());
        const Report found = check();
        ASSERT_TRUE(found.repairable());
        EXPECT_EQ(found.leaked, std::vector<int>(c.leaked));
        const Repair done = repair(found);
        EXPECT_EQ(done.failure, 0);
        EXPECT_EQ(done.freed, static_cast<int>(c.leaked.size()));
        EXPECT_EQ(done.writes, c.writes);
        EXPECT_EQ(Memory(device), Repaired(c.family).memory);
        EXPECT_TRUE(check().sound());
    }
}

TEST_F(RepairTest, RefusesWhenTheStructureHasOtherDamage) {
    NvramImage image = WithLeaks(0x06, {9});
    image.memory[1 * 32 + 5] ^= 0x20;  // /DATA.1's first packet no longer checks
    trelsim::ModelDevice &device = use(image.device());
    const Report found = check();
    EXPECT_FALSE(found.repairable());
    EXPECT_EQ(repair(found).failure, RAVO_E_UNSUPPORTED);
    EXPECT_EQ(Memory(device), image.memory);
}

// Every transfer of the repair in turn fails; what is left is the device
// before the repair, or after it, or (two bitmap pages) after the first
// write: only leaked pages, and a second repair finishes the work.
TEST_F(RepairTest, ARepairCutShortLeavesOnlyLeakedPages) {
    for (const uint8_t family : {0x06, 0x0C}) {
        const NvramImage leaky = WithLeaks(family, {5, 250 % (family == 0x06 ? 16 : 256)});
        use(leaky.device());
        const int before = calls("RavoBlockStream");
        ASSERT_EQ(repair(check()).failure, 0);
        const int transfers = calls("RavoBlockStream") - before;
        ASSERT_GT(transfers, 0);
        for (int at = 0; at < transfers; ++at) {
            SCOPED_TRACE("family " + std::to_string(family) + ", transfer " + std::to_string(at));
            use(leaky.device());
            const Report found = check();
            control_.failBlock(at, 4, RAVO_E_SLOT);
            repair(found);
            control_.failBlock(-1, 0, 0);
            const Report left = check();
            for (const auto &problem : left.problems) EXPECT_EQ(problem.kind, ProblemKind::Leaked);
            if (!left.sound()) {
                EXPECT_EQ(repair(left).failure, 0);
            }
            EXPECT_EQ(Memory(*device_), Repaired(family).memory);
        }
    }
}

}  // namespace
}  // namespace checktest
