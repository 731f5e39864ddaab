// Device search, RavoRom and RavoSearchState on the slot-level test driver.
#include <algorithm>

#include "dispatch/state_layout.h"
#include "support/slot_bus.h"

namespace nettest {
namespace {

// Tree order: the search takes the 0 branch first at every discrepancy, bit 1
// (bit 0 of byte 0) deciding first.
uint64_t TreeKey(const trelsim::Rom &rom) {
    // Puts the bit the search decides first at the top of the key, so the first differing bit
    // settles the comparison and 0 sorts first. Family 0x0C, read from bit 0 up, gives a top byte
    // of 0x30 and family 0x0B gives 0xD0, so the 0x0C devices come before the 0x0B ones.
    uint64_t key = 0;
    for (int n = 0; n < 64; ++n) key = (key << 1) | ((rom[n / 8] >> (n % 8)) & 1);
    return key;
}

std::vector<trelsim::Rom> InTreeOrder(std::vector<trelsim::Rom> roms) {
    std::sort(roms.begin(), roms.end(), [](auto &a, auto &b) { return TreeKey(a) < TreeKey(b); });
    return roms;
}

// Twelve numbers that branch at many positions: four of one family, two that
// differ only in their last serial bits, neighbours in every byte.
std::vector<trelsim::Rom> TwelveDevices() {
    return {MakeRom(0x0C, 0x000000000001), MakeRom(0x0C, 0x000000000002), MakeRom(0x0C, 0x800000000000),
            MakeRom(0x0C, 0x400000000001), MakeRom(0x14, 0x000000000010), MakeRom(0x0B, 0x123456789ABC),
            MakeRom(0x0B, 0x123456789ABD), MakeRom(0x21, 0x00FF00FF00FF), MakeRom(0x23, 0xFFFFFFFFFFFF),
            MakeRom(0x1A, 0x000001000000), MakeRom(0x89, 0x000000000001), MakeRom(0x09, 0x7F0000000000)};
}

// A device that holds the line low in every slot: every read is 0.
class StuckLowDevice : public trelsim::Device {
  public:
    const trelsim::Rom &rom() const override { return rom_; }
    // Presence is reported, so the search goes on from the reset to its read slots.
    bool onReset(trelsim::Speed) override { return true; }
    // The bit and its complement both read 0, which looks like devices that differ at every
    // position.
    int onSlot(int, trelsim::Speed) override { return 0; }
    void onProgramPulse(uint64_t) override {}
    void onStrongPullup(bool) override {}
    bool inAlarm() const override { return true; }

  private:
    trelsim::Rom rom_{};
};

class SearchTest : public SlotBusTest {
  protected:
    // Runs a whole listing with either the plain or the alarm pair of calls. Results other than 1,
    // errors included, end it, and a search that does not end is cut off after 21 numbers, which
    // then fail the caller's comparison.
    std::vector<trelsim::Rom> collect(int32_t (*first)(int32_t, void *), int32_t (*next)(int32_t, void *)) {
        std::vector<trelsim::Rom> found;
        for (int32_t r = first(handle_, state()); r == 1; r = next(handle_, state())) {
            found.push_back(current());
            if (found.size() > 20) break;
        }
        return found;
    }
};

TEST_F(SearchTest, FindsEveryDeviceOnceInTreeOrderThenEndsAndStartsOver) {
    const auto roms = TwelveDevices();
    for (const auto &rom : roms) add(rom);
    EXPECT_EQ(collect(RavoFirst, RavoNext), InTreeOrder(roms));
    // The pass after the last device ended the search; the next starts over.
    EXPECT_EQ(RavoNext(handle_, state()), 1);
    EXPECT_EQ(current(), InTreeOrder(roms).front());
}

TEST_F(SearchTest, LastDeviceFoundEndsWithoutBusTraffic) {
    add(MakeRom(0x0C, 5));
    ASSERT_EQ(RavoFirst(handle_, state()), 1);
    // With one device there is no branch left to take, so the flag is set at once and the next
    // call can answer 0 from the state buffer alone.
    EXPECT_EQ(searchState().lastDeviceFound, 1);
    const auto resets = calls("RavoTouchReset");
    EXPECT_EQ(RavoNext(handle_, state()), 0);
    EXPECT_EQ(calls("RavoTouchReset"), resets);
}

TEST_F(SearchTest, AlarmSearchFindsOnlyDevicesInAlarm) {
    const auto roms = TwelveDevices();
    std::vector<trelsim::Rom> alarmed;
    for (size_t i = 0; i < roms.size(); ++i) {
        trelsim::DeviceSpec deviceSpec;
        deviceSpec.rom = roms[i];
        // Devices 0, 3, 6 and 9 are in alarm, so the expected list has four of the twelve.
        deviceSpec.alarm = i % 3 == 0;
        if (deviceSpec.alarm) alarmed.push_back(roms[i]);
        add(deviceSpec);
    }
    EXPECT_EQ(collect(RavoFirstAlarm, RavoNextAlarm), InTreeOrder(alarmed));
}

TEST_F(SearchTest, FamilySearchSetupLeadsToTheFamilyWhenPresent) {
    const auto roms = TwelveDevices();
    for (const auto &rom : roms) add(rom);
    struct Case {
        int16_t family;
        bool present;
    };
    for (const Case c : {Case{0x0B, true}, Case{0x21, true}, Case{0x0F, false}}) {
        ASSERT_EQ(RavoFamilySearchSetup(handle_, state(), c.family), 1);
        // The setup only prepares the state; this pass does the search. For a family that is
        // absent it still returns 1 with some other device, so a caller has to look at the family
        // code found.
        ASSERT_EQ(RavoNext(handle_, state()), 1) << c.family;
        const auto found = current();
        EXPECT_NE(std::find(roms.begin(), roms.end(), found), roms.end());
        if (c.present) EXPECT_EQ(found[0], c.family);
        else EXPECT_NE(found[0], c.family);
    }
}

TEST_F(SearchTest, FamilySearchSetupLimits) {
    add(MakeRom(0x0C, 1));
    ASSERT_EQ(RavoFirst(handle_, state()), 1);
    const auto before = searchState();
    // 256 does not fit a family byte: the call returns 0 and must leave the search state byte for
    // byte as it was.
    EXPECT_EQ(RavoFamilySearchSetup(handle_, state(), 256), 0);
    const auto after = searchState();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(RavoFamilySearchSetup(handle_, state(), 0), 1);
    EXPECT_EQ(current(), MakeRom(0x0C, 1));
}

TEST_F(SearchTest, SkipFamilyPassesOverTheRestOfTheFamily) {
    const auto roms = TwelveDevices();
    for (const auto &rom : roms) add(rom);
    const auto order = InTreeOrder(roms);
    ASSERT_EQ(RavoFirst(handle_, state()), 1);
    const uint8_t family = current()[0];
    ASSERT_EQ(RavoSkipFamily(handle_, state()), 1);
    ASSERT_EQ(RavoNext(handle_, state()), 1);
    // The family code fills the first eight key bits, so a family stands together in tree order
    // and the first entry of another family is the one due next.
    const auto firstOther = std::find_if(order.begin(), order.end(), [&](auto &r) { return r[0] != family; });
    EXPECT_EQ(current(), *firstOther);
}

TEST_F(SearchTest, SkipFamilyWhenAllShareOneFamilyEndsTheSearch) {
    add(MakeRom(0x0C, 1));
    add(MakeRom(0x0C, 2));
    ASSERT_EQ(RavoFirst(handle_, state()), 1);
    ASSERT_EQ(RavoSkipFamily(handle_, state()), 1);
    // The second device was not listed yet, but it shares the skipped family, so nothing remains
    // to be found.
    EXPECT_EQ(RavoNext(handle_, state()), 0);
}

TEST_F(SearchTest, SavedStateInterleavesTwoSearches) {
    const auto roms = TwelveDevices();
    for (size_t i = 0; i < roms.size(); ++i) {
        trelsim::DeviceSpec deviceSpec;
        deviceSpec.rom = roms[i];
        deviceSpec.alarm = i < 4;
        add(deviceSpec);
    }
    const auto order = InTreeOrder(roms);
    ASSERT_EQ(RavoFirst(handle_, state()), 1);
    ASSERT_EQ(RavoNext(handle_, state()), 1);
    RavoSearchStateRecord plain{};
    // Operation 1 copies the search state out to the record and 0, further down, puts a record
    // back.
    ASSERT_EQ(RavoSearchState(handle_, state(), 1, &plain), 1);

    // This overwrites the search position in the state buffer, so the plain search can go on only
    // from the saved record.
    ASSERT_EQ(RavoFirstAlarm(handle_, state()), 1);
    RavoSearchStateRecord alarm{};
    ASSERT_EQ(RavoSearchState(handle_, state(), 1, &alarm), 1);

    ASSERT_EQ(RavoSearchState(handle_, state(), 0, &plain), 1);
    ASSERT_EQ(RavoNext(handle_, state()), 1);
    // Two passes were made before the save, so the third device is due.
    EXPECT_EQ(current(), order[2]);
    ASSERT_EQ(RavoSearchState(handle_, state(), 0, &alarm), 1);
    ASSERT_EQ(RavoNextAlarm(handle_, state()), 1);
    const auto alarmOrder = InTreeOrder({roms.begin(), roms.begin() + 4});
    EXPECT_EQ(current(), alarmOrder[1]);
}

TEST_F(SearchTest, ReadSlotsAllZeroGiveNoDevice) {
    bus_.attach(std::make_unique<StuckLowDevice>());
    EXPECT_EQ(RavoFirst(handle_, state()), 0);
    // The number with every bit 0 that such reads lead to is not reported as a device.
    EXPECT_EQ(current(), trelsim::Rom{});
    EXPECT_EQ(searchState().lastDiscrepancy, 0);
}

TEST_F(SearchTest, EmptyBusFindsNothing) {
    EXPECT_EQ(RavoFirst(handle_, state()), 0);
    EXPECT_EQ(searchState().lastDiscrepancy, 0);
    EXPECT_EQ(RavoNext(handle_, state()), 0);
}

TEST_F(SearchTest, PortNotSetUpFailsBeforeTheBus) {
    add(MakeRom(0x0C, 1));
    control_.setPortSetup(0);
    EXPECT_EQ(RavoFirst(handle_, state()), RAVO_E_PORT);
    EXPECT_EQ(calls("RavoTouchReset"), 0);
}

TEST_F(SearchTest, RomSetAndRead) {
    const auto rom = MakeRom(0x0C, 0xABCDEF);
    makeCurrent(rom);
    EXPECT_EQ(current(), rom);
    // Element 0 equal to 0 reads: a family code 0 cannot be set.
    int16_t zeroFamily[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(RavoRom(handle_, state(), zeroFamily), 1);
    EXPECT_EQ(zeroFamily[1], rom[1]);
}

TEST_F(SearchTest, RomSetEndsAProgramJobOnlyForAnotherDevice) {
    const auto jobDevice = MakeRom(0x0B, 1);
    makeCurrent(jobDevice);
    // Lays the library's structures over the raw buffer to set up a job in progress: the header
    // holds the flag, the job area the number of the device the job belongs to.
    auto *header = reinterpret_cast<ravo::StateBuffer *>(state());
    auto *job = reinterpret_cast<ravo::JobArea *>(state() + ravo::kJobAreaOffset);
    std::memcpy(job->jobRom, jobDevice.data(), 8);
    header->jobActive = 1;
    makeCurrent(jobDevice);
    EXPECT_EQ(header->jobActive, 1);
    makeCurrent(MakeRom(0x0B, 2));
    EXPECT_EQ(header->jobActive, 0);
}

TEST_F(SearchTest, InvalidSessionIsRefused) {
    RavoEndSession(handle_);
    int16_t number[8] = {};
    EXPECT_EQ(RavoFirst(handle_, state()), RAVO_E_SESSION);
    EXPECT_EQ(RavoRom(handle_, state(), number), RAVO_E_SESSION);
    // Opens a session again so that handle_ is valid when the fixture is torn down.
    handle_ = RavoExtendedStartSession(1, kSlotPortType, nullptr);
}

}  // namespace
}  // namespace nettest
