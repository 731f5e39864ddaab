// RavoProgramBlock of the fast serial driver on the virtual bus's EPROM
// devices: what it programs, what it refuses before any pulse, and the
// capability probe.
#include <gtest/gtest.h>

#include "port_bus.h"
#include "tests/common/packet_bytes.h"

namespace acttest {
namespace {

constexpr int16_t kPort = 3;
constexpr int kPageLength = 32;

// The name becomes part of a parameterized test's name, which gtest limits to letters, digits and
// underscores and wants unique; the code goes into the device's ROM number.
struct Family {
    const char *name;
    uint8_t code;
};
// Memory type 3 with a CRC-16 and type 2 with a CRC-8 on every programmed byte.
const Family kFamilies[] = {{"type3", 0x0B}, {"type2", 0x09}};

// The adapter that gives programming pulses and one that gives none: the
// passive programmer and the powered adapter, or the active adapter with
// and without its programming voltage.
struct AdapterPair {
    const char *name;
    trelsim::AdapterModel model;
    trelsim::AdapterModel withoutPulses;
};
const AdapterPair kAdapters[] = {
    {"passive", trelsim::AdapterModel::Programmer, trelsim::AdapterModel::Powered},
    {"active", trelsim::AdapterModel::Active, trelsim::AdapterModel::Active},
};

enum class Pulses { Given, None };

class ProgramBlockTest : public ::testing::TestWithParam<std::tuple<Family, AdapterPair>> {
  protected:
    // Call it once per test: the assignment to bus builds the new PortBus before it destroys the
    // old one, and both would use the same port. It returns void because the ASSERT macros return
    // from the function they stand in.
    void start(Pulses pulses, const std::vector<uint8_t> &memory = {}, trelsim::DeviceFaults faults = {}) {
        const AdapterPair &adapter = std::get<1>(GetParam());
        trelsim::BusDescription description;
        description.adapter = pulses == Pulses::Given ? adapter.model : adapter.withoutPulses;
        // The active pair has the same model in both fields, so there this flag alone separates
        // the case with pulses from the one without.
        description.active.programmingVoltage = pulses == Pulses::Given;
        trelsim::DeviceDescription device;
        device.deviceSpec.rom = MakeRom(family().code, 0xB10C);
        device.deviceSpec.memory = memory;
        device.faults = faults;
        description.devices.push_back(device);
        bus = std::make_unique<PortBus>(description, kPort, kFastType);
        ASSERT_GT(bus->session(), 0);
        ASSERT_TRUE(bus->makeCurrent(device.deviceSpec.rom));
    }
    // Takes the bytes by value, since the driver gets a writable pointer and the caller compares
    // its own copy afterwards. Each call also passes bitsPerPass by address, so a value the driver
    // lowers carries over to the next call.
    int32_t program(std::vector<uint8_t> bytes, int16_t address) {
        return RavoProgramBlock(bus->session(), bus->state(), bytes.data(), static_cast<int16_t>(bytes.size()),
                                address, &bitsPerPass);
    }
    static const Family &family() { return std::get<0>(GetParam()); }
    std::vector<uint8_t> page(int p) const {
        std::vector<uint8_t> memory = bus->device(0).memory;
        // A device set up with less memory than this, or none, is padded as erased, so the slice
        // below stays in range.
        memory.resize(static_cast<std::size_t>((p + 1) * kPageLength), 0xFF);
        return std::vector<uint8_t>(memory.begin() + p * kPageLength, memory.begin() + (p + 1) * kPageLength);
    }

    std::unique_ptr<PortBus> bus;
    int16_t bitsPerPass = 8;
};

// Programming an EPROM only turns 1 bits into 0, so an erased byte is 0xFF.
std::vector<uint8_t> Erased(int pages) { return std::vector<uint8_t>(static_cast<std::size_t>(pages) * kPageLength, 0xFF); }

TEST_P(ProgramBlockTest, PacketLandsInItsPageAndOnlyChangedBytesArePulsed) {
    // Page 1 already holds the packet's first four bytes.
    const std::vector<uint8_t> packet = testcommon::PacketBytes(1, {'F', 'I', 'L', 'E', 0xFF, 0x00, 7});
    std::vector<uint8_t> memory = Erased(2);
    for (int i = 0; i < 4; ++i) memory[kPageLength + i] = packet[i];
    start(Pulses::Given, memory);
    int changed = 0;
    // The packet has 10 bytes: the length, seven of data and two of check code. Of bytes 4 to 9,
    // the 0xFF equals the erased memory and needs no pulse; 'E', 0x00 and 7 count, and so does a
    // check code byte unless it is 0xFF.
    for (std::size_t i = 4; i < packet.size(); ++i) changed += packet[i] != 0xFF;

    EXPECT_EQ(program(packet, kPageLength), changed);
    std::vector<uint8_t> expected = Erased(1);
    std::copy(packet.begin(), packet.end(), expected.begin());
    EXPECT_EQ(page(1), expected);
    EXPECT_EQ(page(0), Erased(1)) << "nothing outside the packet";
    EXPECT_EQ(bitsPerPass, 8);

    // Again: every byte holds its value, so nothing is pulsed.
    const uint64_t pulses = bus->stats().pulseTimeNs;
    EXPECT_EQ(program(packet, kPageLength), 0);
    EXPECT_EQ(bus->stats().pulseTimeNs, pulses);
}

// In the first case 0x1F over the stored 0x0F needs bit 4 back at 1. The two bytes before it could
// be programmed, so byte 0 still being 0xFF shows that the whole block is checked first. The
// second case starts one byte past the end of memory, the third covers addresses 31 and 32.
TEST_P(ProgramBlockTest, RefusalsComeBeforeAnyPulse) {
    std::vector<uint8_t> memory = Erased(2);
    memory[kPageLength + 2] = 0x0F;  // a byte whose high bits are programmed already
    start(Pulses::Given, memory);
    const int pages = static_cast<int>(trelsim::DataMemorySize(family().code)) / kPageLength;
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        int16_t address;
        int32_t expected;
    } cases[] = {
        {"a bit that is 0 would have to be 1", {0x00, 0x01, 0x1F}, kPageLength, RAVO_E_PROGRAM},
        {"past the device's memory", {0x00}, static_cast<int16_t>(pages * kPageLength), RAVO_E_ADDRESS},
        {"running into the next page", {0x00, 0x00}, kPageLength - 1, RAVO_E_TRANSFER},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(program(c.bytes, c.address), c.expected) << c.what;
        EXPECT_EQ(bus->stats().pulseTimeNs, 0u) << c.what;
        EXPECT_EQ(page(1)[2], 0x0F) << c.what;
        EXPECT_EQ(page(1)[0], 0xFF) << c.what;
    }
    uint8_t byte = 0;
    // This is not the number of the open session.
    EXPECT_EQ(RavoProgramBlock(bus->session() + 0x100, bus->state(), &byte, 1, 0, &bitsPerPass), RAVO_E_SESSION);
}

TEST_P(ProgramBlockTest, ProbeAnswersWithoutBusTraffic) {
    start(Pulses::Given);
    // Counted from here because making the device current in start() has already sent characters.
    const uint64_t characters = bus->stats().characters;
    uint8_t any = 0;
    // A length of 0 makes the call a probe: 0 means that blocks can be programmed here.
    EXPECT_EQ(RavoProgramBlock(bus->session(), bus->state(), &any, 0, 0, &bitsPerPass), 0);
    EXPECT_EQ(bus->stats().characters, characters);
}

TEST_P(ProgramBlockTest, AdapterWithoutProgrammingPulsesRefusesBeforeAnyTraffic) {
    start(Pulses::None);
    const uint64_t characters = bus->stats().characters;
    uint8_t byte = 0;
    EXPECT_EQ(RavoProgramBlock(bus->session(), bus->state(), &byte, 0, 0, &bitsPerPass), RAVO_E_UNSUPPORTED);
    EXPECT_EQ(RavoProgramBlock(bus->session(), bus->state(), &byte, 1, 0, &bitsPerPass), RAVO_E_UNSUPPORTED);
    // Compared before the single-byte call below, so the count covers the probe and the one-byte
    // block alone.
    EXPECT_EQ(bus->stats().characters, characters);
    // The same refusal as a single byte's programming gives there.
    EXPECT_EQ(RavoProgramByte(bus->session(), bus->state(), 0, 0, 0, &bitsPerPass, 0), RAVO_E_UNSUPPORTED);
}

// The width goes from 8 to 4 to 2 and the reduced value is handed back to the caller. A failed
// block is not undone: the first byte stays programmed, and in the second the seven other bits
// have become 0, which leaves 0x01.
TEST_P(ProgramBlockTest, BitsThatDoNotTakeHalveTheBitsPerPassThenFail) {
    trelsim::DeviceFaults faults;
    faults.unprogrammableMask = 0x01;
    faults.unprogrammablePulses = -1;
    start(Pulses::Given, {}, faults);
    // Bit 0 of the second byte will not program; the first byte leaves it at 1.
    EXPECT_EQ(program({0xF1, 0x00}, 0), RAVO_E_TRANSFER);
    EXPECT_EQ(bitsPerPass, 2);
    EXPECT_EQ(page(0)[0], 0xF1);
    EXPECT_EQ(page(0)[1], 0x01);
}

// Two families by two adapter pairs run each TEST_P four times, under names such as type3_passive.
INSTANTIATE_TEST_SUITE_P(Families, ProgramBlockTest,
                         ::testing::Combine(::testing::ValuesIn(kFamilies), ::testing::ValuesIn(kAdapters)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

TEST(ProgramBlockDeviceTest, CurrentDeviceMustBeAnEpromDevice) {
    trelsim::BusDescription description;
    // This adapter gives pulses, so the refusal comes from the device and has a different code
    // from the one for an adapter without them.
    description.adapter = trelsim::AdapterModel::Programmer;
    trelsim::DeviceDescription nvram;
    nvram.deviceSpec.rom = MakeRom(0x0C, 0x4E);
    description.devices.push_back(nvram);
    PortBus bus(description, kPort, kFastType);
    ASSERT_TRUE(bus.makeCurrent(nvram.deviceSpec.rom));
    uint8_t byte = 0;
    int16_t bits = 8;
    EXPECT_EQ(RavoProgramBlock(bus.session(), bus.state(), &byte, 1, 0, &bits), RAVO_E_NOT_SERVED);
}

}  // namespace
}  // namespace acttest
