// Bit and byte slots: the characters sent per speed, the bits read, and
// levels primed for after the next bit or byte.
#include "driver_fixture.h"

using namespace ravo::ser;

namespace {

// One character per bit, bit 0 first: 0xFF for a 1, the speed's 0-slot
// character (0x00 at speed 0, 0xC0 at speed 2) for a 0.
std::vector<uint8_t> SlotsOf(uint8_t byte, uint8_t zeroSlot) {
    std::vector<uint8_t> slots;
    for (int i = 0; i < 8; ++i) slots.push_back(((byte >> i) & 1) ? 0xFF : zeroSlot);
    return slots;
}

}  // namespace

TEST_F(DriverTest, SlotCharactersPerSpeedRow) {
    const int32_t session = StartSetUp();
    struct Case {
        int16_t speed;
        uint8_t zeroSlot;
    };
    for (const Case c : {Case{0, 0x00}, Case{2, 0xC0}}) {
        ASSERT_EQ(TrelCom(session, 0, c.speed), c.speed);
        port().writes.clear();
        EXPECT_EQ(TouchByte(session, 0xA5), 0xA5);
        EXPECT_EQ(fake::WrittenAt(port(), 115200), SlotsOf(0xA5, c.zeroSlot));
        port().writes.clear();
        EXPECT_EQ(TouchBit(session, 0), 0);
        EXPECT_EQ(TouchBit(session, 3), 1) << "only the lowest bit counts";
        EXPECT_EQ(fake::WrittenAt(port(), 115200), (std::vector<uint8_t>{c.zeroSlot, 0xFF}));
    }
}

TEST_F(DriverTest, ReadSlotsGiveWhatTheDevicesDrive) {
    const int32_t session = StartSetUp();
    EXPECT_EQ(TouchByte(session, 0xFF), 0xFF) << "free bus";
    EXPECT_EQ(TouchBit(session, 1), 1);
    // A device drives 0x3C: bits 0, 1, 6, 7 low.
    port().deviceBits = {0, 0, 1, 1, 1, 1, 0, 0};
    EXPECT_EQ(TouchByte(session, 0xFF), 0x3C);
    port().deviceBits = {0};
    EXPECT_EQ(TouchBit(session, 1), 0);
}

TEST_F(DriverTest, ShortEchoGivesSlotError) {
    const int32_t session = StartSetUp();
    port().readLimits = {7, 0};
    EXPECT_EQ(TouchByte(session, 0xFF), RAVO_E_SLOT);
    port().failWrites = 1;
    EXPECT_EQ(TouchBit(session, 1), RAVO_E_SLOT);
    EXPECT_EQ(TouchByte(session, 0xFF), 0xFF) << "the port stays usable";
}

TEST_F(DriverTest, PrimedLevelWaitsForItsSlotKind) {
    OverrideResetMethodForTests(kResetByBaud);
    const int32_t session = StartSetUp();
    // Primed for after the next bit: a byte leaves it waiting, a bit applies it.
    EXPECT_EQ(TrelLevel(session, 0, RAVO_LEVEL_PROGRAM, RAVO_PRIMED_AFTER_BIT), RAVO_LEVEL_NORMAL);
    EXPECT_EQ(TouchByte(session, 0xFF), 0xFF);
    EXPECT_EQ(TrelLevel(session, 1, 0, 0), RAVO_LEVEL_NORMAL);
    EXPECT_EQ(TouchBit(session, 1), 1);
    EXPECT_EQ(TrelLevel(session, 1, 0, 0), RAVO_LEVEL_PROGRAM);
    EXPECT_EQ(port().rts, 0);
    // Primed for after the next byte: a bit ends the held level but leaves the
    // primed one waiting; the byte applies it.
    EXPECT_EQ(TrelLevel(session, 0, RAVO_LEVEL_BREAK, RAVO_PRIMED_AFTER_BYTE), RAVO_LEVEL_PROGRAM);
    EXPECT_EQ(TouchBit(session, 1), 1);
    EXPECT_EQ(TrelLevel(session, 1, 0, 0), RAVO_LEVEL_NORMAL);
    EXPECT_EQ(TouchByte(session, 0xFF), 0xFF);
    EXPECT_EQ(TrelLevel(session, 1, 0, 0), RAVO_LEVEL_BREAK);
    EXPECT_TRUE(port().breakOn);
    // Applied also after a failed slot, and only once.
    EXPECT_EQ(TrelLevel(session, 0, RAVO_LEVEL_PROGRAM, RAVO_PRIMED_AFTER_BIT), RAVO_LEVEL_BREAK);
    port().failWrites = 1;
    EXPECT_EQ(TouchBit(session, 1), RAVO_E_SLOT);
    EXPECT_EQ(TrelLevel(session, 1, 0, 0), RAVO_LEVEL_PROGRAM);
    EXPECT_EQ(TouchBit(session, 1), 1);
    EXPECT_EQ(TrelLevel(session, 1, 0, 0), RAVO_LEVEL_NORMAL);
}

TEST_F(DriverTest, SlotEntriesNeedASetUpPort) {
    const int32_t session = StartSetUp();
    ASSERT_EQ(Close(session), 1);
    EXPECT_EQ(TouchBit(session, 1), RAVO_E_PORT);
    EXPECT_EQ(TouchByte(session, 0xFF), RAVO_E_PORT);
    uint8_t block[2] = {0xFF, 0xFF};
    EXPECT_EQ(BlockStream(session, block, 2), RAVO_E_PORT);
}
