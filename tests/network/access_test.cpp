// Selection at normal and overdrive speed, and the strong access walks, on
// the slot-level test driver (the serial adapter has no overdrive).
#include "support/slot_bus.h"

namespace nettest {
namespace {

const trelsim::Rom kCapable = MakeRom(0x0C, 0x1234);    // overdrive-capable family
const trelsim::Rom kNotCapable = MakeRom(0x04, 0x5678); // normal speed only
const trelsim::Rom kUnknown = MakeRom(0x7E, 0x0001);    // not in the family table
const trelsim::Rom kOther = MakeRom(0x0A, 0x9999);

// Every test starts with the same four devices on the bus, one for each way a family can relate to
// overdrive plus kOther, which serves as some other device to select.
class AccessTest : public SlotBusTest {
  protected:
    void SetUp() override {
        SlotBusTest::SetUp();
        for (const auto &rom : {kCapable, kNotCapable, kUnknown, kOther}) add(rom);
    }
    bool atOverdrive() const { return bus_.speed() == trelsim::Speed::Overdrive; }
    // Leaves lastNormalRom naming the given device.
    void selectAtNormalSpeed(const trelsim::Rom &rom) {
        // Automatic overdrive is switched off first, so that the access that follows is made at
        // normal speed. An ASSERT here ends only this helper, not the calling test.
        ASSERT_EQ(RavoAutoOverDrive(handle_, state(), 0), 1);
        makeCurrent(rom);
        ASSERT_EQ(RavoAccess(handle_, state()), 1);
    }
};

TEST_F(AccessTest, NormalSpeedSelectionNeedsAPresence) {
    makeCurrent(kCapable);
    EXPECT_EQ(RavoAccess(handle_, state()), 1);
    EXPECT_FALSE(atOverdrive());
    // With no device left to answer the reset, the same access that just succeeded has to give 0.
    bus_.devices().clear();
    EXPECT_EQ(RavoAccess(handle_, state()), 0);
}

TEST_F(AccessTest, AutoOverdrivePaths) {
    struct Case {
        const char *name;
        trelsim::Rom rom;
        bool lastSelectedAtNormal;  // lastNormalRom already names the device
        bool refuse;                // the driver refuses overdrive speed
        bool expectOverdrive;
    };
    const Case cases[] = {
        {"capable family switches to overdrive", kCapable, false, false, true},
        {"family without overdrive stays normal", kNotCapable, false, false, false},
        {"family not in the table stays normal", kUnknown, false, false, false},
        {"device last selected at normal speed is not offered overdrive", kCapable, true, false, false},
        {"overdrive refused falls back to normal speed", kCapable, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bus_.setSpeed(trelsim::Speed::Normal);
        // The bus and each simulated device keep their own speed, so both are set back; otherwise
        // a device left at overdrive by the previous case would carry over into this one.
        for (auto &device : bus_.devices()) device->onReset(trelsim::Speed::Normal);
        // Selecting kOther makes lastNormalRom name a different device, so that only the cases
        // asking for it start with their own device named there.
        selectAtNormalSpeed(c.lastSelectedAtNormal ? c.rom : kOther);
        control_.refuseOverdrive(c.refuse);
        ASSERT_EQ(RavoAutoOverDrive(handle_, state(), 1), 1);
        makeCurrent(c.rom);
        // Selection must succeed in all the cases, including the refused switch; only the speed
        // reached differs.
        EXPECT_EQ(RavoAccess(handle_, state()), 1);
        EXPECT_EQ(atOverdrive(), c.expectOverdrive);
        control_.refuseOverdrive(0);
    }
}

TEST_F(AccessTest, AtOverdriveTheReadNumberCommandAloneSelects) {
    ASSERT_EQ(RavoAutoOverDrive(handle_, state(), 1), 1);
    makeCurrent(kCapable);
    ASSERT_EQ(RavoOverAccess(handle_, state()), 1);
    ASSERT_TRUE(atOverdrive());
    // The count is taken after RavoOverAccess, whose own byte transfers would otherwise hide
    // whether RavoAccess sends any.
    const auto bytesBefore = calls("RavoTouchByte");
    // Only the selected device is at overdrive: a read-number command finds it.
    EXPECT_EQ(RavoAccess(handle_, state()), 1);
    EXPECT_EQ(calls("RavoTouchByte"), bytesBefore) << "no overdrive match command sent";
    EXPECT_TRUE(atOverdrive());
}

TEST_F(AccessTest, LastNormalRomIsSharedByEveryBuffer) {
    selectAtNormalSpeed(kCapable);
    // The second buffer is fresh and has never selected anything. If lastNormalRom were kept in
    // the state buffer, this access would offer overdrive to kCapable and the speed check would
    // fail.
    std::vector<uint8_t> other(RAVO_STATE_SIZE, 0);
    ASSERT_EQ(RavoAutoOverDrive(handle_, other.data(), 1), 1);
    int16_t number[8];
    for (int i = 0; i < 8; ++i) number[i] = kCapable[i];
    ASSERT_EQ(RavoRom(handle_, other.data(), number), 1);
    EXPECT_EQ(RavoAccess(handle_, other.data()), 1);
    EXPECT_FALSE(atOverdrive());
}

// An answer of 3 leads to another reset, up to four in all: 3, 3, 3, 1 succeeds on the fourth,
// while four times 3 gives 0. An answer of 0 fails at once and 2 counts as success.
TEST_F(AccessTest, OverAccessRetriesResetsThatAnswerThree) {
    struct Case {
        std::vector<int32_t> resets;
        int32_t expected;
    };
    const Case cases[] = {
        {{3, 3, 3, 1}, 1},
        {{3, 3, 3, 3}, 0},
        {{0}, 0},
        {{2}, 1},
    };
    makeCurrent(kCapable);
    for (const Case &c : cases) {
        // A case that succeeded leaves the bus at overdrive, and the next one has to start from
        // normal speed.
        bus_.setSpeed(trelsim::Speed::Normal);
        control_.scriptResets(c.resets.data(), static_cast<int>(c.resets.size()));
        const auto resetsBefore = calls("RavoTouchReset");
        EXPECT_EQ(RavoOverAccess(handle_, state()), c.expected);
        // Comparing the calls with the length of the script shows that no reset is left over and
        // none is made beyond it.
        EXPECT_EQ(calls("RavoTouchReset") - resetsBefore, static_cast<int32_t>(c.resets.size()));
    }
}

TEST_F(AccessTest, OverAccessShortNumberBlockAndDisturbedNumber) {
    makeCurrent(kCapable);
    // The first block transfer comes back short with 3, which gives a packet error. The speed
    // change came before it and is not undone.
    control_.failBlock(0, 3, 3);
    EXPECT_EQ(RavoOverAccess(handle_, state()), RAVO_E_PACKET);
    EXPECT_TRUE(atOverdrive()) << "the switch stands once made";
    // One flipped bit in byte 5 of the block means that the number did not come back as sent. That
    // counts as device not selected, 0, and not as an error code.
    control_.flipBlockBits(0, 5, 0x10);
    EXPECT_EQ(RavoOverAccess(handle_, state()), 0);
}

TEST_F(AccessTest, StrongAccess) {
    struct Case {
        const char *name;
        trelsim::Rom rom;
        bool alarmWalk;
        int32_t expected;
    };
    // The only alarmed device is added here, so the alarm walk has one device to find while the
    // ordinary walk sees all five.
    trelsim::DeviceSpec alarmed;
    alarmed.rom = MakeRom(0x0C, 0xA1A1);
    alarmed.alarm = true;
    add(alarmed);
    // The absent number 0x5679 is next to the present 0x5678, so a walk that ignored the final
    // difference would wrongly report it.
    const Case cases[] = {
        {"present", kNotCapable, false, 1},
        {"absent", MakeRom(0x04, 0x5679), false, 0},
        {"alarmed device in the alarm walk", alarmed.rom, true, 1},
        {"present but not alarmed", kNotCapable, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeCurrent(c.rom);
        EXPECT_EQ(c.alarmWalk ? RavoStrongAlarmAccess(handle_, state()) : RavoStrongAccess(handle_, state()),
                  c.expected);
    }
}

TEST_F(AccessTest, StrongAccessOnAnEmptyBus) {
    bus_.devices().clear();
    makeCurrent(kCapable);
    EXPECT_EQ(RavoStrongAccess(handle_, state()), 0);
}

TEST_F(AccessTest, AutoOverDriveModes) {
    EXPECT_EQ(RavoAutoOverDrive(handle_, state(), 2), 0);
    const auto speedCalls = calls("RavoTrelCom");
    EXPECT_EQ(RavoAutoOverDrive(handle_, state(), 0), 1);
    EXPECT_EQ(calls("RavoTrelCom"), speedCalls) << "mode already 0: speed untouched";
    makeCurrent(kCapable);
    ASSERT_EQ(RavoOverAccess(handle_, state()), 1);
    // Overdrive was reached with mode 0 still set, so mode 1 comes first to make the following 0 a
    // real change, which must bring the bus back to normal speed.
    ASSERT_EQ(RavoAutoOverDrive(handle_, state(), 1), 1);
    EXPECT_EQ(RavoAutoOverDrive(handle_, state(), 0), 1);
    EXPECT_FALSE(atOverdrive());
}

TEST_F(AccessTest, SearchInAutoOverdriveRunsAtNormalSpeed) {
    makeCurrent(kCapable);
    ASSERT_EQ(RavoAutoOverDrive(handle_, state(), 1), 1);
    ASSERT_EQ(RavoOverAccess(handle_, state()), 1);
    // The search has to succeed although the bus was at overdrive and the mode is automatic, and
    // it leaves the bus at normal speed.
    EXPECT_EQ(RavoFirst(handle_, state()), 1);
    EXPECT_FALSE(atOverdrive());
}

}  // namespace
}  // namespace nettest
