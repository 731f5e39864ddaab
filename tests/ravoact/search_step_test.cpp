// RavoSearch of the fast serial driver: one search step per exchange, the
// previous bit's direction written and the next bit and its complement read.
#include <gtest/gtest.h>

#include "port_bus.h"

namespace acttest {
namespace {

constexpr int16_t kPort = 4;
constexpr int16_t kNoDirection = -1;
constexpr uint8_t kSearchRom = 0xF0;

trelsim::BusDescription OneDevice(const trelsim::Rom &rom) {
    trelsim::BusDescription description;
    trelsim::DeviceDescription device;
    device.deviceSpec.rom = rom;
    description.devices.push_back(device);
    return description;
}

int Bit(const trelsim::Rom &rom, int n) { return (rom[n / 8] >> (n % 8)) & 1; }

TEST(SearchStepTest, StepsWalkOneDeviceOneExchangeEach) {
    const trelsim::Rom rom = MakeRom(0x01, 0x5A5A0F0F3C3Cull);
    PortBus bus(OneDevice(rom), kPort, kFastType);
    ASSERT_GT(bus.session(), 0);
    ASSERT_EQ(RavoTouchReset(bus.session()), 1);
    RavoTouchByte(bus.session(), kSearchRom);
    const uint64_t before = bus.stats().roundTrips;
    int16_t direction = kNoDirection;
    for (int n = 0; n < 64; ++n) {
        // One device: the bit and its complement, never a discrepancy.
        const int32_t pair = RavoSearch(bus.session(), 0, direction, 1, 0);
        ASSERT_EQ(pair, Bit(rom, n) ? 2 : 1) << "bit " << n;
        direction = static_cast<int16_t>(Bit(rom, n));
    }
    EXPECT_EQ(RavoSearch(bus.session(), 0, direction, 0, 0), 1);
    EXPECT_EQ(bus.stats().roundTrips - before, 65u);
    // The device took part to the end: it answers the next read slots.
    EXPECT_EQ(RavoTouchReset(bus.session()), 1);
}

TEST(SearchStepTest, NoDeviceReadsBothSlotsAsOne) {
    trelsim::BusDescription empty;
    PortBus bus(empty, kPort, kFastType);
    EXPECT_EQ(RavoSearch(bus.session(), 0, kNoDirection, 1, 0), 3);
    EXPECT_EQ(RavoSearch(bus.session(), 0, 0, 0, 0), 1) << "a direction alone";
}

TEST(SearchStepTest, ArgumentsOutsideTheStepAreRefused) {
    trelsim::BusDescription empty;
    PortBus bus(empty, kPort, kFastType);
    const uint64_t characters = bus.stats().characters;
    const struct {
        int32_t reserved;
        int16_t direction, readPair, reservedToo;
    } cases[] = {{1, 0, 1, 0}, {0, 0, 1, 1}, {0, 2, 1, 0}, {0, -2, 1, 0}, {0, 0, 2, 0}, {0, kNoDirection, 0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(RavoSearch(bus.session(), c.reserved, c.direction, c.readPair, c.reservedToo), RAVO_E_UNSUPPORTED);
    EXPECT_EQ(bus.stats().characters, characters);
    EXPECT_EQ(RavoSearch(bus.session() + 0x100, 0, 0, 1, 0), RAVO_E_SESSION);
}

// The numbers in search order and the search state after each, through
// ravoapi's default search.
struct Listing {
    std::vector<trelsim::Rom> numbers;
    std::vector<std::vector<uint8_t>> states;
};

Listing ListAll(PortBus &bus) {
    Listing listing;
    for (int32_t r = RavoFirst(bus.session(), bus.state()); r == 1; r = RavoNext(bus.session(), bus.state())) {
        int16_t number[8] = {};
        RavoRom(bus.session(), bus.state(), number);
        trelsim::Rom rom{};
        for (int i = 0; i < 8; ++i) rom[i] = static_cast<uint8_t>(number[i]);
        listing.numbers.push_back(rom);
        RavoSearchStateRecord record{};
        RavoSearchState(bus.session(), bus.state(), 1, &record);
        const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
        listing.states.emplace_back(bytes, bytes + sizeof record);
    }
    return listing;
}

// The fast driver's adapters: the passive one, where a pass step by step
// takes a reset, the command byte, 64 steps and the last direction, less the
// steps of the part of the pass that its start fixes (below), and the active
// one, where the command and the steps ride on one pass of its search
// accelerator (and the first pass waits for the line's switch to the rate
// that pass needs).
//
// On the passive adapter the passes start from the last discrepancies 0, 1,
// 48, 9 and 14; below each the path is known, and a block carries the command
// and as many of its bits (read, read, direction) as fill whole bytes: none,
// none, 48 (19 bytes), 8 (4 bytes) and 13 with the first read slot of bit 14
// (6 bytes). Every known bit saves its step.
struct SearchAdapter {
    const char *name;
    trelsim::AdapterModel model;
    uint64_t firstTripsPerDevice;
    uint64_t firstTripsExtra;
    uint64_t knownStepsSaved;
};
const SearchAdapter kSearchAdapters[] = {
    {"passive", trelsim::AdapterModel::Passive, 67, 0, 48 + 8 + 13},
    {"active", trelsim::AdapterModel::Active, 2, 1, 0},
};

class DefaultSearchTest : public ::testing::TestWithParam<SearchAdapter> {
  protected:
    static trelsim::BusDescription Devices(trelsim::AdapterModel model) {
        trelsim::BusDescription description;
        description.adapter = model;
        for (uint64_t serial : {0x10ull, 0x11ull, 0x8000000010ull, 0x30ull, 0x31ull}) {
            trelsim::DeviceDescription device;
            device.deviceSpec.rom = MakeRom(serial == 0x30 ? 0x0C : 0x01, serial);
            description.devices.push_back(device);
        }
        return description;
    }
};

// Both drivers find the same numbers in the same order with the same search
// state; the fast one in few exchanges the first time and in a reset and one
// block per device on the unchanged bus.
TEST_P(DefaultSearchTest, BothDriversAgree) {
    const SearchAdapter &adapter = GetParam();
    PortBus serial(Devices(trelsim::AdapterModel::Passive), 3, kSerialType);
    PortBus fast(Devices(adapter.model), kPort, kFastType);
    const Listing expected = ListAll(serial);
    const uint64_t devices = Devices(adapter.model).devices.size();
    ASSERT_EQ(expected.numbers.size(), devices);
    const uint64_t first = fast.stats().roundTrips;
    const Listing found = ListAll(fast);
    EXPECT_EQ(found.numbers, expected.numbers);
    EXPECT_EQ(found.states, expected.states);
    EXPECT_EQ(fast.stats().roundTrips - first,
              adapter.firstTripsPerDevice * devices + adapter.firstTripsExtra - adapter.knownStepsSaved);
    const uint64_t again = fast.stats().roundTrips;
    const Listing relisted = ListAll(fast);
    EXPECT_EQ(relisted.numbers, expected.numbers);
    EXPECT_EQ(relisted.states, expected.states);
    EXPECT_LE(fast.stats().roundTrips - again, 2 * devices + 1);
}

// A search that does not go on from the pass before it (a family's devices
// first, then past the family) still finds what the serial driver finds.
TEST_P(DefaultSearchTest, FamilySearchAgrees) {
    const SearchAdapter &adapter = GetParam();
    PortBus serial(Devices(trelsim::AdapterModel::Passive), 3, kSerialType);
    PortBus fast(Devices(adapter.model), kPort, kFastType);
    auto walk = [](PortBus &bus) {
        std::vector<int32_t> results;
        RavoFamilySearchSetup(bus.session(), bus.state(), 0x0C);
        results.push_back(RavoNext(bus.session(), bus.state()));
        int16_t number[8] = {};
        RavoRom(bus.session(), bus.state(), number);
        results.push_back(number[0]);
        RavoSkipFamily(bus.session(), bus.state());
        for (int i = 0; i < 4; ++i) results.push_back(RavoNext(bus.session(), bus.state()));
        RavoRom(bus.session(), bus.state(), number);
        for (int16_t byte : number) results.push_back(byte);
        return results;
    };
    EXPECT_EQ(walk(fast), walk(serial));
}

INSTANTIATE_TEST_SUITE_P(Adapters, DefaultSearchTest, ::testing::ValuesIn(kSearchAdapters),
                         [](const auto &info) { return std::string(info.param.name); });

// On the active adapter the 65 steps of a pass are one exchange.
TEST(SearchStepTest, ActiveAdapterStepsRideOnOnePass) {
    const trelsim::Rom rom = MakeRom(0x01, 0x5A5A0F0F3C3Cull);
    trelsim::BusDescription description = OneDevice(rom);
    description.adapter = trelsim::AdapterModel::Active;
    PortBus bus(description, kPort, kFastType);
    ASSERT_EQ(RavoTouchReset(bus.session()), 1);
    EXPECT_EQ(RavoTouchByte(bus.session(), kSearchRom), kSearchRom);
    const uint64_t before = bus.stats().roundTrips;
    int16_t direction = kNoDirection;
    for (int n = 0; n < 64; ++n) {
        ASSERT_EQ(RavoSearch(bus.session(), 0, direction, 1, 0), Bit(rom, n) ? 2 : 1) << "bit " << n;
        direction = static_cast<int16_t>(Bit(rom, n));
    }
    EXPECT_EQ(RavoSearch(bus.session(), 0, direction, 0, 0), 1);
    EXPECT_LE(bus.stats().roundTrips - before, 2u) << "the pass, and the rate it needs";
    EXPECT_EQ(bus.server().chipStats().overruns, 0u);
    EXPECT_EQ(RavoTouchReset(bus.session()), 1);
}

TEST(SearchStepTest, SerialDriverHasNoStepAndNoBlockProgramming) {
    trelsim::BusDescription empty;
    PortBus bus(empty, kPort, kSerialType);
    uint8_t byte = 0;
    int16_t bits = 8;
    EXPECT_EQ(RavoSearch(bus.session(), 0, 0, 1, 0), RAVO_E_NO_DRIVER);
    EXPECT_EQ(RavoProgramBlock(bus.session(), bus.state(), &byte, 0, 0, &bits), RAVO_E_NO_DRIVER);
}

}  // namespace
}  // namespace acttest
