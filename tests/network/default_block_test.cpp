// A driver without block transfers or programming pulse (the bare variant of
// the slot-level test driver): ravoapi's default RavoBlockStream carries
// every block byte by byte.
#include "support/slot_bus.h"

namespace nettest {
namespace {

using DefaultBlockTest = SlotBusTest;

// 40 data bytes do not fit one 32-byte page, so the transfer continues on the next one. More than
// 40 single-byte calls show that the data did not travel as a block.
TEST_F(DefaultBlockTest, PacketsTravelByteByByte) {
    trelsim::DeviceSpec deviceSpec;
    deviceSpec.rom = MakeRom(0x0C, 0x31);
    add(deviceSpec);
    ASSERT_EQ(RavoFirst(handle_, state()), 1);
    const auto data = Pattern(40, kPatternSeed);
    ASSERT_EQ(RavoWritePacket(handle_, state(), 3, data.data(), 40), 40);
    GuardedBuffer out(40);
    ASSERT_EQ(RavoReadPacket(handle_, state(), 3, out.data(), 40), 40);
    EXPECT_EQ(out.first(40), data);
    EXPECT_GT(calls("RavoTouchByte"), 40);
}

// A block of 1025 bytes is refused before the reset. With an allowed length the reset's answer
// decides: 0 gives a check error, 4 a port error, and a negative answer such as -12 is passed on
// unchanged.
TEST_F(DefaultBlockTest, BlockLimitsAndResets) {
    std::vector<uint8_t> block(1025, 0xFF);
    EXPECT_EQ(RavoBlockIO(handle_, block.data(), 1025), RAVO_E_BLOCK);
    EXPECT_EQ(RavoBlockStream(handle_, block.data(), 1025), RAVO_E_BLOCK);
    EXPECT_EQ(calls("RavoTouchReset"), 0);
    EXPECT_EQ(RavoBlockIO(handle_, block.data(), 4), RAVO_E_CHECK) << "empty bus: the reset answers 0";
    const int32_t resets[] = {4, -12};
    control_.scriptResets(resets, 2);
    EXPECT_EQ(RavoBlockIO(handle_, block.data(), 4), RAVO_E_PORT);
    EXPECT_EQ(RavoBlockIO(handle_, block.data(), 4), -12);
}

// The family is an EPROM one and the device is present and current, so the missing pulse entry is
// what decides the result.
TEST_F(DefaultBlockTest, ProgrammingWithoutAPulseEntryFails) {
    trelsim::DeviceSpec deviceSpec;
    deviceSpec.rom = MakeRom(0x0B, 0x32);
    add(deviceSpec);
    makeCurrent(deviceSpec.rom);
    int16_t bits = 2;
    EXPECT_EQ(RavoProgramByte(handle_, state(), 0x00, 0, 0, &bits, 0), RAVO_E_UNSUPPORTED);
}

}  // namespace
}  // namespace nettest
