// The fast serial driver on the active adapter of the virtual bus: what set-up
// finds, the reset's results, overdrive, levels and pulses, and a line that
// loses answers, breaks or runs at the wrong rate.
#include <gtest/gtest.h>

#include <cstring>

#include "port_bus.h"
#include "ravo_driver.h"
#include "tests/common/packet_bytes.h"
#include "tests/common/patterns.h"

namespace acttest {
namespace {

constexpr int16_t kPort = 5;

trelsim::BusDescription Active(std::vector<trelsim::DeviceSpec> devices = {}, bool programmingVoltage = false) {
    trelsim::BusDescription description;
    description.adapter = trelsim::AdapterModel::Active;
    description.active.programmingVoltage = programmingVoltage;
    for (auto &device : devices) description.devices.push_back({device, {}});
    return description;
}

trelsim::DeviceSpec Device(uint8_t family, uint64_t serial) {
    trelsim::DeviceSpec device;
    device.rom = MakeRom(family, serial);
    device.memory.assign(trelsim::DataMemorySize(family), 0xFF);
    return device;
}

TEST(ActiveAdapterTest, SetUpFindsTheChipAndNamesWhatItCanDo) {
    for (const bool voltage : {false, true}) {
        SCOPED_TRACE(voltage ? "with programming voltage" : "without");
        trelsim::BusDescription description = Active({}, voltage);
        description.active.revision = 5;
        PortBus bus(description, kPort, kFastType);
        ASSERT_GT(bus.session(), 0);
        EXPECT_EQ(RavoPortSetup(bus.session()), 1);
        RavoAdapterRecord record;
        std::memset(&record, 0xAA, sizeof record);
        ASSERT_EQ(RavoGetAdapterSpec(bus.session(), &record), 1);
        EXPECT_EQ(record.zero, 0);
        EXPECT_EQ(record.kind, RAVO_ADAPTER_KIND_ACTIVE);
        EXPECT_EQ(record.variant, 5);
        EXPECT_EQ(record.lineRate, 115200u);
        EXPECT_EQ(record.abilities, RAVO_ADAPTER_OVERDRIVE | RAVO_ADAPTER_STRONG_PULLUP |
                                        (voltage ? RAVO_ADAPTER_PROGRAM_PULSE : 0));
        EXPECT_STREQ(record.text, "SERACT R5,,com");
        EXPECT_EQ(RavoProgramPulse(bus.session()), voltage ? 1 : RAVO_E_UNSUPPORTED);
        EXPECT_EQ(RavoTrelLevel(bus.session(), 0, RAVO_LEVEL_PROGRAM, 0), voltage ? RAVO_LEVEL_PROGRAM : RAVO_E_UNSUPPORTED);
        EXPECT_EQ(RavoTrelLevel(bus.session(), 0, RAVO_LEVEL_NORMAL, 0), RAVO_LEVEL_NORMAL);
        EXPECT_GT(bus.server().chipStats().commands, 0u);
    }
}

// The reset's four results: no presence, presence, an alarming presence, a
// line held low.
TEST(ActiveAdapterTest, ResetTellsPresenceAlarmAndShort) {
    PortBus empty(Active(), kPort, kFastType);
    EXPECT_EQ(RavoTouchReset(empty.session()), RAVO_RESET_NO_DEVICE);

    trelsim::DeviceSpec device = Device(0x0C, 0x21);
    PortBus bus(Active({device}), 6, kFastType);
    EXPECT_EQ(RavoTouchReset(bus.session()), RAVO_RESET_PRESENCE);
    bus.server().withDevices([](const std::vector<trelsim::ModelDevice *> &devices) { devices[0]->setAlarm(true); });
    EXPECT_EQ(RavoTouchReset(bus.session()), RAVO_RESET_ALARM);
    EXPECT_TRUE(RavoResetFoundDevice(RAVO_RESET_ALARM));
    bus.server().injectEchoFault({trelsim::EchoFaultKind::HeldLow, 0, 0, 1});
    EXPECT_EQ(RavoTouchReset(bus.session()), RAVO_E_SHORTED);
    EXPECT_EQ(RavoTouchReset(bus.session()), RAVO_RESET_ALARM) << "the short is gone";
}

// Bits, bytes and blocks on a free bus read back what was written, the byte
// 0xE3 too (doubled in Data Mode), blocks up to the longest.
TEST(ActiveAdapterTest, FreeBusReadsBackWhatWasWritten) {
    PortBus bus(Active(), kPort, kFastType);
    EXPECT_EQ(RavoTouchBit(bus.session(), 1), 1);
    EXPECT_EQ(RavoTouchBit(bus.session(), 0), 0);
    for (int16_t byte : {0x00, 0xE3, 0xE1, 0xF1, 0xFF}) EXPECT_EQ(RavoTouchByte(bus.session(), byte), byte);
    for (int16_t length : {1, 33, 255, 1024}) {
        std::vector<uint8_t> block(static_cast<std::size_t>(length));
        for (int i = 0; i < length; ++i) block[static_cast<std::size_t>(i)] = static_cast<uint8_t>(0xE0 + i % 8);
        const std::vector<uint8_t> sent = block;
        ASSERT_EQ(RavoBlockStream(bus.session(), block.data(), length), length);
        EXPECT_EQ(block, sent);
    }
    EXPECT_EQ(bus.server().chipStats().overruns, 0u) << "never more than the buffer ahead of the answers";
    EXPECT_EQ(RavoTrelLevel(bus.session(), 0, RAVO_LEVEL_BREAK, 0), RAVO_E_UNSUPPORTED);
    EXPECT_EQ(RavoTrelCom(bus.session(), 0, RAVO_SPEED_OVERDRIVE), RAVO_SPEED_OVERDRIVE);
    EXPECT_EQ(RavoTrelCom(bus.session(), 1, 0), RAVO_SPEED_OVERDRIVE);
    EXPECT_EQ(RavoTrelCom(bus.session(), 0, 3), RAVO_E_UNSUPPORTED);
}

// Auto-overdrive selects an overdrive-capable family at overdrive speed and
// its packets go at that speed; a standard-speed family stays at normal.
TEST(ActiveAdapterTest, OverdriveReachesTheFamiliesThatHaveIt) {
    trelsim::DeviceSpec fast = Device(0x0C, 0x31), slow = Device(0x06, 0x32);
    const auto packet = testcommon::PacketBytes(3, testcommon::Pattern(29, 0x45));
    std::copy(packet.begin(), packet.end(), fast.memory.begin() + 3 * 32);
    std::copy(packet.begin(), packet.end(), slow.memory.begin() + 3 * 32);
    PortBus bus(Active({fast, slow}), kPort, kFastType);
    ASSERT_EQ(RavoAutoOverDrive(bus.session(), bus.state(), 1), 1);
    uint8_t out[29] = {};
    ASSERT_TRUE(bus.makeCurrent(fast.rom));
    EXPECT_EQ(RavoReadPacket(bus.session(), bus.state(), 3, out, 29), 29);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 29), testcommon::Pattern(29, 0x45));
    EXPECT_EQ(RavoTrelCom(bus.session(), 1, 0), RAVO_SPEED_OVERDRIVE);
    const uint64_t overdrive = bus.server().chipStats().busNs[2];
    EXPECT_GT(overdrive, 0u);
    ASSERT_TRUE(bus.makeCurrent(slow.rom));
    EXPECT_EQ(RavoReadPacket(bus.session(), bus.state(), 3, out, 29), 29);
    EXPECT_EQ(RavoTrelCom(bus.session(), 1, 0), RAVO_SPEED_NORMAL);
    EXPECT_EQ(bus.server().chipStats().busNs[2], overdrive);
}

// The strong pull-up primed for after a byte holds until the level goes
// back to normal; an EEPROM copy on a bus-powered device lands under it.
TEST(ActiveAdapterTest, StrongPullupCarriesBusPoweredCopies) {
    trelsim::DeviceSpec eeprom = Device(0x23, 0x41);
    eeprom.busPowered = true;
    PortBus bus(Active({eeprom}), kPort, kFastType);
    ASSERT_TRUE(bus.makeCurrent(eeprom.rom));
    const auto data = testcommon::Pattern(20, 0x37);
    EXPECT_EQ(RavoWritePacket(bus.session(), bus.state(), 0, data.data(), 20), 20);
    const auto packet = testcommon::PacketBytes(0, data);
    const auto memory = bus.device(0).memory;
    EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.begin() + static_cast<long>(packet.size())), packet);
    EXPECT_GT(bus.stats().pulseTimeNs, 0u);
    EXPECT_EQ(RavoTrelLevel(bus.session(), 1, 0, 0), RAVO_LEVEL_NORMAL);
}

// A lost answer, a break in the middle of a block and a chip that stops
// answering: the operation fails with a clear code, the chip is set up again
// once, and the next operation runs.
TEST(ActiveAdapterTest, GarbledLineFailsTheOperationAndRecovers) {
    trelsim::DeviceSpec device = Device(0x0C, 0x51);
    const auto packet = testcommon::PacketBytes(0, testcommon::Pattern(20, 0x12));
    std::copy(packet.begin(), packet.end(), device.memory.begin());
    PortBus bus(Active({device}), kPort, kFastType);
    ASSERT_TRUE(bus.makeCurrent(device.rom));
    std::vector<uint8_t> out(20);
    ASSERT_EQ(RavoReadPacket(bus.session(), bus.state(), 0, out.data(), 20), 20);

    const struct {
        const char *what;
        trelsim::EchoFault fault;
    } faults[] = {
        {"an answer dropped in the page", {trelsim::EchoFaultKind::Drop, 20, 0, 1}},
        {"a break in the middle of the block", {trelsim::EchoFaultKind::Break, 12, 0, 1}},
        {"a reset answer with a bit flipped", {trelsim::EchoFaultKind::FlipBits, 1, 0x80, 1}},
    };
    for (const auto &c : faults) {
        SCOPED_TRACE(c.what);
        const uint64_t resets = bus.server().chipStats().masterResets;
        bus.server().injectEchoFault(c.fault);
        const int32_t failed = RavoReadPacket(bus.session(), bus.state(), 0, out.data(), 20);
        EXPECT_LT(failed, 0);
        EXPECT_GT(bus.server().chipStats().masterResets, resets) << "set up again by a break";
        EXPECT_EQ(RavoReadPacket(bus.session(), bus.state(), 0, out.data(), 20), 20) << "the port recovers";
        EXPECT_EQ(out, testcommon::Pattern(20, 0x12));
    }
    // The chip stops answering: the master reset does not help either.
    bus.server().injectEchoFault({trelsim::EchoFaultKind::Drop, 0, 0, 1000});
    EXPECT_EQ(RavoTouchReset(bus.session()), RAVO_E_ADAPTER);
}

// A chip that starts at another rate than its description's 9600 does not
// answer the detection: the driver takes the port for a passive adapter,
// finds none and says so.
TEST(ActiveAdapterTest, ChipAtTheWrongRateIsNotTakenForOne) {
    trelsim::BusDescription description = Active();
    description.active.powerOnRate = 19200;
    PortBus bus(description, kPort, kFastType);
    ASSERT_GT(bus.session(), 0);
    EXPECT_EQ(RavoPortSetup(bus.session()), 0);
    EXPECT_EQ(RavoSetup(bus.session()), 3);
}

// The passive adapter on the same driver: no answer to the detection, set up
// and driven as the serial driver does.
TEST(ActiveAdapterTest, PassiveAdapterIsDrivenAsBefore) {
    trelsim::BusDescription description;
    description.adapter = trelsim::AdapterModel::Programmer;
    PortBus bus(description, kPort, kFastType);
    RavoAdapterRecord record{};
    ASSERT_EQ(RavoGetAdapterSpec(bus.session(), &record), 1);
    EXPECT_EQ(record.kind, 0);
    EXPECT_EQ(record.abilities, RAVO_ADAPTER_PROGRAM_PULSE);
    EXPECT_EQ(record.lineRate, 115200u);
    EXPECT_EQ(RavoTrelCom(bus.session(), 0, RAVO_SPEED_OVERDRIVE), RAVO_E_UNSUPPORTED);
    EXPECT_EQ(bus.server().chipStats().commands, 0u);
}

}  // namespace
}  // namespace acttest
