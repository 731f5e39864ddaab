// The adapter model character by character, against what the serial driver
// sends and expects back.
#include "sim/adapter.h"

#include <gtest/gtest.h>

#include "stub_device.h"

namespace trelsim {
namespace {

using test::StubDevice;
using namespace std::chrono_literals;

struct AdapterFixture {
    explicit AdapterFixture(AdapterModel model = AdapterModel::Passive, bool device = true, bool presence = true)
        : adapter(model, bus, stats) {
        if (device) {
            auto stub = std::make_unique<StubDevice>(presence);
            this->device = stub.get();
            bus.attach(std::move(stub));
        }
        adapter.portOpened();
    }

    std::vector<uint8_t> send(const std::vector<uint8_t> &chars) {
        std::vector<uint8_t> values;
        for (const Echo &echo : adapter.write(chars.data(), chars.size())) values.push_back(echo.value);
        return values;
    }

    Bus bus;
    protocol::Stats stats{};
    Adapter adapter;
    StubDevice *device = nullptr;
};

// The line is low for the start bit and the zero bits from bit 0 up; 480 us
// or more is a reset, whose presence pulse pulls down the next bit. Shorter:
// one bit time is a write-1/read slot, more a write-0 slot; a device that
// answers 0 holds the line to about 30 us (bits 0 to 2 at 115200 baud).
struct CharacterCase {
    const char *name;
    uint32_t baud;
    bool device;
    int answer;  // the device's level in a read slot
    uint8_t sent;
    uint8_t echo;
    int resets;
    int hostBit;  // the slot the device saw, -1 for none
};

const CharacterCase kCharacters[] = {
    {"ResetWithPresenceClearsBit4", 9600, true, 1, 0xF0, 0xE0, 1, -1},
    {"ResetWithoutDeviceEchoesAsSent", 9600, false, 1, 0xF0, 0xF0, 1, -1},
    {"NineBitTimesLowIsAResetWithNothingToClear", 9600, true, 1, 0x00, 0x00, 1, -1},
    {"FourBitTimesLowAt9600IsAWriteZeroSlot", 9600, true, 1, 0xF8, 0xF8, 0, 0},
    {"ReadSlotAnsweredZero", 115200, true, 0, 0xFF, 0xF8, 0, 1},
    {"ReadSlotAnsweredOne", 115200, true, 1, 0xFF, 0xFF, 0, 1},
    {"WriteZeroSlot", 115200, true, 0, 0x00, 0x00, 0, 0},
    {"ResetCharacterAt115200IsOnlyAWriteZeroSlot", 115200, true, 1, 0xF0, 0xF0, 0, 0},
    {"EchoCheckCharacterIsAReadSlot", 115200, true, 0, 0xE3, 0xE0, 0, 1},
};

class CharacterTest : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(CharacterTest, EchoAndBusEvent) {
    const CharacterCase &c = GetParam();
    AdapterFixture fixture(AdapterModel::Passive, c.device);
    if (fixture.device) fixture.device->answers.push_back(c.answer);
    const int resetsBefore = fixture.device ? fixture.device->resets : 0;
    ASSERT_TRUE(fixture.adapter.setLine(c.baud));
    EXPECT_EQ(fixture.send({c.sent}), std::vector<uint8_t>{c.echo});
    EXPECT_EQ(fixture.stats.resets, static_cast<uint64_t>(c.resets));
    if (fixture.device) {
        EXPECT_EQ(fixture.device->resets - resetsBefore, c.resets);
        if (c.hostBit < 0) {
            EXPECT_TRUE(fixture.device->hostBits.empty());
        } else {
            EXPECT_EQ(fixture.device->hostBits, std::deque<int>{c.hostBit});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Adapter, CharacterTest, ::testing::ValuesIn(kCharacters),
                         [](const auto &info) { return std::string(info.param.name); });

// The driver's identification, written out from what it sends: the ten-byte
// echo check (passing when the third and tenth echoes are 0xE3 and 0x41), the
// DSR probe, and the echo check with RTS dropped.
struct Identity {
    bool found;
    int kind;
    int variant;  // kind 0: 0 or 1; kind 1: 1 when only RTS dropped answers
};

bool EchoCheck(AdapterFixture &fixture) {
    const std::vector<uint8_t> echo = fixture.send({0x55, 0x00, 0xE3, 0xC1, 0x41, 0x54, 0x45, 0x30, 0x0D, 0x41});
    return echo.size() == 10 && echo[2] == 0xE3 && echo[9] == 0x41;
}

Identity Identify(AdapterFixture &fixture) {
    fixture.adapter.setLine(115200);
    fixture.adapter.setModem(true, true);
    if (!EchoCheck(fixture)) {
        fixture.adapter.setModem(true, false);
        if (!EchoCheck(fixture)) return {false, 0, 0};
        return {true, 1, 1};
    }
    if (fixture.adapter.dsr()) return {true, 1, 0};
    fixture.adapter.setModem(true, false);
    const bool echoesWithRtsDropped = EchoCheck(fixture);
    fixture.adapter.setModem(true, true);
    return {true, 0, echoesWithRtsDropped ? 0 : 1};
}

struct ModelCase {
    const char *name;
    AdapterModel model;
    Identity identity;
};

const ModelCase kModels[] = {
    {"Passive", AdapterModel::Passive, {true, 0, 0}},
    {"Programmer", AdapterModel::Programmer, {true, 0, 1}},
    {"Powered", AdapterModel::Powered, {true, 1, 0}},
    {"PoweredRtsLow", AdapterModel::PoweredRtsLow, {true, 1, 1}},
    {"None", AdapterModel::None, {false, 0, 0}},
};

class ModelTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelTest, IsIdentifiedAsItsKindAndVariant) {
    AdapterFixture fixture(GetParam().model, false);
    const Identity identity = Identify(fixture);
    const Identity &expected = GetParam().identity;
    EXPECT_EQ(identity.found, expected.found);
    EXPECT_EQ(identity.kind, expected.kind);
    EXPECT_EQ(identity.variant, expected.variant);
}

TEST_P(ModelTest, NothingEchoesWithDtrDropped) {
    AdapterFixture fixture(GetParam().model, false);
    fixture.adapter.setLine(115200);
    for (bool rts : {false, true}) {
        fixture.adapter.setModem(false, rts);
        EXPECT_TRUE(fixture.send({0xFF, 0x00}).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Adapter, ModelTest, ::testing::ValuesIn(kModels),
                         [](const auto &info) { return std::string(info.param.name); });

// Break held and released: the receiver delivers 0x00 for the break and one
// more character when a presence pulse follows a reset.
struct BreakCase {
    const char *name;
    bool device;
    std::chrono::microseconds held;
    std::size_t characters;
    int resets;
};

const BreakCase kBreaks[] = {
    {"ResetWithPresenceGivesTwoCharacters", true, 1500us, 2, 1},
    {"ResetWithoutDeviceGivesOne", false, 1500us, 1, 0},
    {"ShortBreakIsNoReset", true, 200us, 1, 0},
};

class BreakTest : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakTest, CharactersAndResets) {
    const BreakCase &c = GetParam();
    AdapterFixture fixture(AdapterModel::Passive, c.device);
    fixture.adapter.setLine(115200);
    const auto start = Adapter::Clock::now();
    EXPECT_TRUE(fixture.adapter.setBreak(true, start).empty());
    const std::vector<Echo> echoes = fixture.adapter.setBreak(false, start + c.held);
    ASSERT_EQ(echoes.size(), c.characters);
    EXPECT_EQ(echoes[0].value, 0x00);
    if (fixture.device) {
        EXPECT_EQ(fixture.device->resets, c.resets);
    }
    EXPECT_EQ(fixture.stats.breakTimeNs, static_cast<uint64_t>(c.held.count()) * 1000);
}

INSTANTIATE_TEST_SUITE_P(Adapter, BreakTest, ::testing::ValuesIn(kBreaks),
                         [](const auto &info) { return std::string(info.param.name); });

// RTS dropped with DTR asserted is the programming voltage on the programmer;
// 480 us or more of it is a programming pulse.
struct PulseCase {
    const char *name;
    AdapterModel model;
    bool dtr;  // DTR while RTS is dropped
    std::chrono::microseconds dropped;
    int pulses;
};

const PulseCase kPulses[] = {
    {"ProgrammerLongDropIsAPulse", AdapterModel::Programmer, true, 1200us, 1},
    {"ProgrammerShortDropIsNone", AdapterModel::Programmer, true, 300us, 0},
    {"ProgrammerBothLinesDroppedIsNone", AdapterModel::Programmer, false, 1200us, 0},
    {"PassiveCannotProgram", AdapterModel::Passive, true, 1200us, 0},
};

class PulseTest : public ::testing::TestWithParam<PulseCase> {};

TEST_P(PulseTest, ProgrammingPulses) {
    const PulseCase &c = GetParam();
    AdapterFixture fixture(c.model);
    const auto start = Adapter::Clock::now();
    fixture.adapter.setModem(c.dtr, false, start);
    fixture.adapter.setModem(true, true, start + c.dropped);
    EXPECT_EQ(fixture.device->programPulses, c.pulses);
}

INSTANTIATE_TEST_SUITE_P(Adapter, PulseTest, ::testing::ValuesIn(kPulses),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AdapterTest, RtsIsTheStrongPullupOfPoweredAdapters) {
    for (AdapterModel model : {AdapterModel::Powered, AdapterModel::PoweredRtsLow}) {
        AdapterFixture fixture(model);
        const auto start = Adapter::Clock::now();
        fixture.adapter.setModem(true, false, start);
        EXPECT_FALSE(fixture.device->strongPullup);
        fixture.adapter.setModem(true, true, start + 1ms);
        EXPECT_TRUE(fixture.device->strongPullup);
        fixture.adapter.setModem(true, false, start + 3ms);
        EXPECT_FALSE(fixture.device->strongPullup);
        EXPECT_EQ(fixture.stats.pulseTimeNs, 2000000u);
    }
}

TEST(AdapterTest, LineTimeIsTenBitsPerCharacter) {
    AdapterFixture fixture;
    fixture.adapter.setLine(115200);
    fixture.send({0xFF, 0xFF, 0xFF});
    fixture.adapter.setLine(9600);
    fixture.send({0xF0});
    EXPECT_EQ(fixture.stats.characters, 4u);
    EXPECT_EQ(fixture.stats.lineTimeNs, 3ull * 10 * 1000000000 / 115200 + 10ull * 1000000000 / 9600);
}

TEST(AdapterTest, LineSettingsOtherThanEightNoneOneAreRefused) {
    AdapterFixture fixture;
    EXPECT_FALSE(fixture.adapter.setLine(115200, 7, 0, 1));
    EXPECT_FALSE(fixture.adapter.setLine(115200, 8, 2, 1));
    EXPECT_FALSE(fixture.adapter.setLine(0));
    EXPECT_EQ(fixture.adapter.baud(), 9600u);
}

// Injected echo faults, writing 0xFF read slots that nobody answers.
struct FaultCase {
    const char *name;
    EchoFault fault;
    std::size_t written;
    std::vector<uint8_t> echoes;
    std::size_t slotsSeen;
    int resets;
};

const FaultCase kFaults[] = {
    {"FlipOnTheSecondCharacter", {EchoFaultKind::FlipBits, 1, 0x02, 1}, 4, {0xFF, 0xFD, 0xFF, 0xFF}, 4, 0},
    {"DropTheThirdCharacter", {EchoFaultKind::Drop, 2, 0, 1}, 4, {0xFF, 0xFF, 0xFF}, 4, 0},
    {"HeldLowForTwoCharacters", {EchoFaultKind::HeldLow, 0, 0, 2}, 4, {0x00, 0x00, 0xFF, 0xFF}, 2, 0},
    // Six characters at 115200 baud are 521 us of low bus.
    {"HeldLowLongEnoughResets", {EchoFaultKind::HeldLow, 0, 0, 6}, 7, {0, 0, 0, 0, 0, 0, 0xFF}, 1, 1},
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, EchoesAndSlots) {
    const FaultCase &c = GetParam();
    AdapterFixture fixture;
    fixture.adapter.setLine(115200);
    fixture.adapter.injectFault(c.fault);
    EXPECT_EQ(fixture.send(std::vector<uint8_t>(c.written, 0xFF)), c.echoes);
    EXPECT_EQ(fixture.device->hostBits.size(), c.slotsSeen);
    EXPECT_EQ(fixture.device->resets, c.resets);
    // A fault is spent once its characters went by.
    EXPECT_EQ(fixture.send({0xFF}), std::vector<uint8_t>{0xFF});
}

INSTANTIATE_TEST_SUITE_P(Adapter, FaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AdapterTest, RandomFaultsAtFullRate) {
    AdapterFixture flips;
    flips.adapter.setLine(115200);
    flips.adapter.setRandomFaults({7, 1.0, 0.0});
    for (uint8_t echo : flips.send(std::vector<uint8_t>(16, 0xFF))) {
        const uint8_t changed = static_cast<uint8_t>(echo ^ 0xFF);
        EXPECT_TRUE(changed != 0 && (changed & (changed - 1)) == 0) << "one bit flipped, got " << int(echo);
    }
    AdapterFixture drops;
    drops.adapter.setRandomFaults({7, 0.0, 1.0});
    EXPECT_TRUE(drops.send(std::vector<uint8_t>(16, 0xFF)).empty());
}

}  // namespace
}  // namespace trelsim
