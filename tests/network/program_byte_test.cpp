// EPROM byte programming on the slot-level test driver, whose programming
// pulse reaches the virtual devices directly.
#include "support/slot_bus.h"

namespace nettest {
namespace {

// Drives RavoProgramByte and checks its result, the programming pulses it spends, the byte the
// virtual device then holds and the bits-per-pass value that the call may rewrite through its
// pointer. eprom() puts a device on the bus and makes it current, and program() then addresses
// that current device. The driver's pulse count runs on within a test, so it is compared as a
// difference. Faults are set on the device or the driver after eprom() and before the call.
class ProgramByteTest : public SlotBusTest {
  protected:
    trelsim::ModelDevice &eprom(uint8_t family, uint8_t heldValue, int address = 5) {
        trelsim::DeviceSpec deviceSpec;
        deviceSpec.rom = MakeRom(family, 0x0BEEF);
        deviceSpec.memory.assign(trelsim::DataMemorySize(family), 0xFF);
        deviceSpec.memory[address] = heldValue;
        auto &device = add(deviceSpec);
        makeCurrent(deviceSpec.rom);
        return device;
    }
    // Takes force before mode, while RavoProgramByte takes mode first; a fifth argument of 1
    // therefore selects the status memory.
    int32_t program(int16_t value, int16_t address, int16_t &bits, int16_t force = 0, int16_t mode = 0) {
        return RavoProgramByte(handle_, state(), value, address, mode, &bits, force);
    }
    int32_t pulses() { return calls("RavoProgramPulse"); }
};

TEST_F(ProgramByteTest, PassesAndResults) {
    struct Case {
        const char *name;
        uint8_t family;
        uint8_t held;
        int16_t value;
        int16_t bitsIn;
        int16_t force;
        int32_t expected;
        int32_t pulses;
        uint8_t heldAfter;
        int16_t bitsAfter;
    };
    // Programming only turns 1 into 0, so the byte ends as held AND value. For 0xF0 on 0x0F that
    // is 0x00: four bits to clear at two per pass take 2 pulses, and since 0x00 is not 0xF0 the
    // result is an error unless force is 1.
    const Case cases[] = {
        {"0xFF on an erased byte: one pass, no second pulse", 0x0B, 0xFF, 0xFF, 2, 0, 1, 1, 0xFF, 2},
        {"0x00 two bits per pass: four pulses, then the type 2 page check", 0x09, 0xFF, 0x00, 2, 0, 1, 4, 0x00, 2},
        {"0x0F on 0x3F: bits 4 and 5 only", 0x0B, 0x3F, 0x0F, 2, 0, 1, 1, 0x0F, 2},
        {"0xF0 on 0x0F without force", 0x0B, 0x0F, 0xF0, 2, 0, RAVO_E_PROGRAM, 2, 0x00, 2},
        {"0xF0 on 0x0F with force", 0x0B, 0x0F, 0xF0, 2, 1, 1, 2, 0x00, 2},
        {"bits per pass 5 is replaced by 2", 0x12, 0xFF, 0x00, 5, 0, 1, 4, 0x00, 2},
        {"eight bits per pass", 0x12, 0xFF, 0x00, 8, 0, 1, 1, 0x00, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cases of one family get the same device number, so the previous device has to go before
        // the next is added.
        bus_.devices().clear();
        auto &device = eprom(c.family, c.held);
        const auto before = pulses();
        int16_t bits = c.bitsIn;
        EXPECT_EQ(program(c.value, 5, bits, c.force), c.expected);
        EXPECT_EQ(pulses() - before, c.pulses);
        EXPECT_EQ(device.snapshot().memory[5], c.heldAfter);
        EXPECT_EQ(bits, c.bitsAfter);
    }
}

TEST_F(ProgramByteTest, BitsThatWillNotProgramHalveTheBitsPerPass) {
    auto &device = eprom(0x0B, 0xFF);
    device.faults().unprogrammableMask = 0x01;
    // Bit 0 withstands one pulse; a later pass at the halved width of 4 clears it.
    device.faults().unprogrammablePulses = 1;
    int16_t bits = 8;
    EXPECT_EQ(program(0x00, 5, bits), 1);
    EXPECT_EQ(bits, 4) << "kept for the caller's next byte";
    EXPECT_EQ(device.snapshot().memory[5], 0x00);
}

TEST_F(ProgramByteTest, GivesUpAfterThePassLimit) {
    auto &device = eprom(0x0B, 0xFF);
    device.faults().unprogrammableMask = 0x01;
    device.faults().unprogrammablePulses = -1;
    int16_t bits = 2;
    const auto before = pulses();
    EXPECT_EQ(program(0xFE, 5, bits), RAVO_E_TRANSFER);
    EXPECT_EQ(pulses() - before, 8);
}

TEST_F(ProgramByteTest, TypeTwoZeroByteReadBackFailureIsPassedOn) {
    eprom(0x09, 0xFF);
    // 0x00 takes four passes at two bits each; the driver counts calls from 0, so the 4 below
    // means the fifth block.
    int16_t bits = 2;
    // The programming itself succeeds; the page read afterwards shows a 1.
    control_.flipBlockBits(4, 9 + 4 + 5, 0x01);
    EXPECT_EQ(program(0x00, 5, bits), RAVO_E_CHECK) << "disturbed page read";
}

TEST_F(ProgramByteTest, AddressRangeAndRefusals) {
    eprom(0x09, 0xFF);  // 4 pages: bytes 0 to 127
    int16_t bits = 2;
    EXPECT_EQ(program(0xFE, 127, bits), 1);
    const auto resets = calls("RavoTouchReset");
    EXPECT_EQ(program(0xFE, 128, bits), RAVO_E_ADDRESS);
    EXPECT_EQ(program(0xFE, -1, bits), RAVO_E_ADDRESS);
    EXPECT_EQ(calls("RavoTouchReset"), resets);
    // No such device is on the bus; the family code in the current number is enough for the
    // refusal.
    makeCurrent(MakeRom(0x0C, 1));
    EXPECT_EQ(program(0xFE, 0, bits), RAVO_E_NOT_SERVED);
}

TEST_F(ProgramByteTest, StatusMemoryOfTypeThree) {
    trelsim::DeviceSpec deviceSpec;
    deviceSpec.rom = MakeRom(0x0B, 0x77);
    auto &device = add(deviceSpec);
    makeCurrent(deviceSpec.rom);
    int16_t bits = 2;
    EXPECT_EQ(program(0xFC, 256 + 3, bits, 0, 1), 1);
    EXPECT_EQ(device.snapshot().status.at(256 + 3), 0xFC);
}

TEST_F(ProgramByteTest, DisturbedAnswerStopsBeforeThePulse) {
    eprom(0x0B, 0xFF);
    int16_t bits = 2;
    control_.flipBlockBits(0, 9 + 4, 0x80);  // the device's CRC-16
    const auto before = pulses();
    EXPECT_EQ(program(0xFE, 5, bits), RAVO_E_CHECK);
    EXPECT_EQ(pulses(), before);
}

}  // namespace
}  // namespace nettest
