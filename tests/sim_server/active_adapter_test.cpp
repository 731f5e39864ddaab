// The active adapter model byte by byte against the chip's description: each
// command and its answer, escaping in Data Mode, the search accelerator's
// layout, configuration codes, rates and the receive buffer. Expected bytes
// are written out from the description's rules.
#include <gtest/gtest.h>

#include "sim/adapter.h"
#include "stub_device.h"
#include "tests/common/rom_numbers.h"

namespace trelsim {
namespace {

using test::StubDevice;
using Bytes = std::vector<uint8_t>;

// The chip behind a port, calibrated at 9600 baud; the host reads every
// answer after each write.
struct Chip {
    explicit Chip(ActiveOptions options = {}, bool device = true) : adapter(AdapterModel::Active, bus, stats, options) {
        if (device) {
            auto stub = std::make_unique<StubDevice>(true);
            this->device = stub.get();
            bus.attach(std::move(stub));
        }
        adapter.portOpened();
        send({0xC1});  // the timing byte
    }
    Bytes send(const Bytes &chars) {
        Bytes values;
        for (const Echo &echo : adapter.write(chars.data(), chars.size())) values.push_back(echo.value);
        adapter.answersTaken(values.size(), false);
        return values;
    }

    Bus bus;
    protocol::Stats stats{};
    Adapter adapter;
    StubDevice *device = nullptr;
};

struct CommandCase {
    const char *name;
    Bytes sent;
    Bytes answers;
};

// Answers on a bus with one device that answers a reset and leaves read
// slots high; the chip at its power-on defaults.
const CommandCase kCommands[] = {
    // Configuration: a write echoes bits 7..1, a read answers the code in bits 3..1.
    {"WriteSlewRate", {0x17}, {0x16}},
    {"WriteWrite1LowTime", {0x45}, {0x44}},
    {"WriteSampleOffset", {0x5B}, {0x5A}},
    {"ReadRateIs9600", {0x0F}, {0x00}},
    {"ReadDefaultProgramPulseIs512us", {0x05}, {0x08}},
    {"ReadDefaultStrongPullupIs524ms", {0x07}, {0x08}},
    {"ReadBackAWrite", {0x4D, 0x09}, {0x4C, 0x0C}},
    {"ForbiddenStrongPullupCodeIsIgnored", {0x3D, 0x07}, {0x08}},
    {"ReadOfParameterZeroIsIgnored", {0x01}, {}},
    // Reset: 11, the voltage flag 0, revision 011, result 01 presence.
    {"ResetStandard", {0xC1}, {0xCD}},
    {"ResetFlexible", {0xC5}, {0xCD}},
    {"ResetOverdrive", {0xC9}, {0xCD}},
    // Single bit: bits 7..2 of the command, the bit read in bits 1..0.
    {"SingleBitOneReadsOne", {0x91}, {0x93}},
    {"SingleBitZeroReadsZero", {0x81}, {0x80}},
    {"SingleBitOverdrive", {0x99}, {0x9B}},
    // With the strong pull-up: the bit, then the pulse answer when it ends.
    {"SingleBitWithPullup", {0x93}, {0x93, 0x90}},
    // Accelerator control and mode switches answer nothing.
    {"AcceleratorOnOff", {0xB1, 0xA1}, {}},
    {"DataModeByteReadsBack", {0xE1, 0x33, 0xA5}, {0x33, 0xA5}},
    {"E3DoubledIsADataByte", {0xE1, 0xE3, 0xE3}, {0xE3}},
    {"E1AndF1AreDataInDataMode", {0xE1, 0xE1, 0xF1}, {0xE1, 0xF1}},
    {"E3AloneThenACommand", {0xE1, 0x55, 0xE3, 0xC1}, {0x55, 0xCD}},
    // Pulses answer bits 7..2 of the command when they end.
    {"StrongPullupPulse", {0xED}, {0xEC}},
    {"ProgrammingPulseWithoutVoltage", {0xFD}, {0xFC}},
    {"InfinitePullupEndsAtF1", {0x3F, 0xED, 0xF1}, {0x3E, 0xEC}},
    {"F1WithoutPulseIsIgnored", {0xF1}, {}},
    {"UndefinedCommandsAreIgnored", {0xE5, 0xF3, 0xE3, 0x80}, {}},
};

class CommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandTest, AnswersAsDescribed) {
    Chip chip;
    EXPECT_EQ(chip.send(GetParam().sent), GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandTest, ::testing::ValuesIn(kCommands),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ActiveChipTest, ResetAnswerCarriesRevisionVoltageAndResult) {
    ActiveOptions options;
    options.revision = 5;
    options.programmingVoltage = true;
    Chip withVoltage(options);
    EXPECT_EQ(withVoltage.send({0xC1}), Bytes{0xC0 | 0x20 | (5 << 2) | 0x01});
    Chip empty({}, false);
    EXPECT_EQ(empty.send({0xC1}), Bytes{0xCF}) << "no presence: 11";
    Chip shorted;
    shorted.adapter.injectFault({EchoFaultKind::HeldLow, 0, 0, 1});
    EXPECT_EQ(shorted.send({0xC1}), Bytes{0xCC}) << "shorted: 00";
}

TEST(ActiveChipTest, ProgrammingPulseNeedsTheVoltage) {
    Chip without;
    without.send({0xFD});
    EXPECT_EQ(without.device->programPulses, 0);
    ActiveOptions options;
    options.programmingVoltage = true;
    Chip with(options);
    EXPECT_EQ(with.send({0xFD}), Bytes{0xFC});
    EXPECT_EQ(with.device->programPulses, 1);
    EXPECT_EQ(with.stats.pulseTimeNs, 512000u) << "PPD code 100";
}

TEST(ActiveChipTest, ReadSlotsAnsweredZeroClearTheirBits) {
    Chip chip;
    chip.device->answers = {0, 1, 0};
    EXPECT_EQ(chip.send({0x91, 0x91}), (Bytes{0x90, 0x93}));
    EXPECT_EQ(chip.send({0xE1, 0xFF}), Bytes{0xFE}) << "bit 0 of the byte read 0";
}

// Byte k of a pass: bit 2j+1 the direction at address bit 4k+j, bit 2j its
// discrepancy flag.
Bytes PassAnswer(const Rom &taken, const std::vector<int> &discrepancies) {
    Bytes answer(16, 0);
    for (int n = 0; n < 64; ++n) {
        const int bit = (taken[static_cast<std::size_t>(n / 8)] >> (n % 8)) & 1;
        answer[static_cast<std::size_t>(n / 4)] |= static_cast<uint8_t>(bit << (2 * (n % 4) + 1));
    }
    for (int n : discrepancies) answer[static_cast<std::size_t>(n / 4)] |= static_cast<uint8_t>(1 << (2 * (n % 4)));
    return answer;
}

Bytes PassOf(const Bytes &directions) {
    Bytes sent = {0xC1, 0xE1, 0xF0, 0xE3, 0xB1, 0xE1};
    sent.insert(sent.end(), directions.begin(), directions.end());
    return sent;
}

TEST(ActiveChipTest, AcceleratorRunsAWholePass) {
    Chip chip({}, false);
    DeviceSpec one, two;
    one.rom = testcommon::MakeRom(0x01, 0x10);
    two.rom = testcommon::MakeRom(0x01, 0x11);  // differs from one first at address bit 8
    chip.bus.attach(MakeDevice(one));
    chip.bus.attach(MakeDevice(two));
    // All directions 0: the pass takes the 0 branch at bit 8 and finds `one`.
    const Bytes first = chip.send(PassOf(Bytes(16, 0x00)));
    ASSERT_EQ(first.size(), 2u + 16u);
    EXPECT_EQ(first[0], 0xCD);
    EXPECT_EQ(first[1], 0xF0);
    std::vector<int> disagreeing;
    for (int n = 0; n < 64; ++n)
        if (((one.rom[static_cast<std::size_t>(n / 8)] ^ two.rom[static_cast<std::size_t>(n / 8)]) >> (n % 8)) & 1) {
            disagreeing.push_back(n);
            break;
        }
    EXPECT_EQ(Bytes(first.begin() + 2, first.end()), PassAnswer(one.rom, disagreeing));
    // Direction 1 there: the other device.
    Bytes directions(16, 0x00);
    directions[static_cast<std::size_t>(disagreeing[0] / 4)] = static_cast<uint8_t>(1 << (2 * (disagreeing[0] % 4) + 1));
    Bytes again = {0xE3, 0xA1};
    const Bytes pass = PassOf(directions);
    again.insert(again.end(), pass.begin(), pass.end());
    const Bytes second = chip.send(again);
    EXPECT_EQ(Bytes(second.begin() + 2, second.end()), PassAnswer(two.rom, disagreeing));
}

TEST(ActiveChipTest, AcceleratorWithoutDevicesFailsEveryBit) {
    Chip chip({}, false);
    const Bytes answers = chip.send({0xE1, 0xF0, 0xE3, 0xB1, 0xE1, 0x00, 0x00});
    EXPECT_EQ(answers, (Bytes{0xF0, 0xFF, 0xFF})) << "every r' and d bit 1";
}

TEST(ActiveChipTest, RateSwitchEchoesAtTheOldRate) {
    Chip chip;
    EXPECT_EQ(chip.send({0x77}), Bytes{0x76});
    ASSERT_TRUE(chip.adapter.setLine(115200));
    EXPECT_EQ(chip.send({0x0F}), Bytes{0x06});
    EXPECT_EQ(chip.adapter.chipStats().garbled, 0u);
    EXPECT_EQ(chip.send({0xC1}), Bytes{0xCD});
}

TEST(ActiveChipTest, CharactersAtTheWrongRateArriveGarbled) {
    Chip chip;
    chip.send({0x77});  // the chip now runs at 115200, the host stays at 9600
    const Bytes answers = chip.send({0x0F, 0x0F});
    EXPECT_NE(answers, (Bytes{0x06, 0x06}));
    EXPECT_GT(chip.adapter.chipStats().garbled, 0u);
}

TEST(ActiveChipTest, BreakIsAMasterReset) {
    Chip chip;
    chip.send({0x2F, 0xE1});
    chip.adapter.setBreak(true, Adapter::Clock::now());
    chip.adapter.setBreak(false, Adapter::Clock::now() + std::chrono::milliseconds(2));
    EXPECT_EQ(chip.send({0xC1}), Bytes{}) << "the timing byte after the master reset";
    EXPECT_EQ(chip.send({0x0F, 0x05}), (Bytes{0x00, 0x08})) << "9600 baud, the default pulse length, Command Mode";
    EXPECT_EQ(chip.adapter.chipStats().masterResets, 2u) << "power on and the break";
}

// The chip holds one byte while it carries out another: at 115200 baud a
// byte in Data Mode at standard speed (480 us) outlasts five characters.
TEST(ActiveChipTest, BytesSentFasterThanTheBusTakesThemAreLost) {
    Chip chip;
    chip.send({0x77});
    ASSERT_TRUE(chip.adapter.setLine(115200));
    EXPECT_EQ(chip.send({0xE1, 0x11, 0x22, 0x33, 0x44}).size(), 2u);
    EXPECT_EQ(chip.adapter.chipStats().overruns, 2u);
    // At overdrive speed (80 us a byte) the chip keeps up with the line.
    EXPECT_EQ(chip.send({0xE3, 0xA9, 0xE1, 0x11, 0x22, 0x33, 0x44}), (Bytes{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(chip.adapter.chipStats().overruns, 2u);
    EXPECT_GT(chip.adapter.chipStats().busNs[2], 0u);
}

TEST(ActiveChipTest, LineTimeCountsSerialAndBusTime) {
    Chip chip;
    const uint64_t before = chip.stats.lineTimeNs;
    chip.send({0xC1});
    // One character each way at 9600 baud (1041.7 us, the chip's own bit time
    // rounded) and the standard reset of 1096 us.
    const uint64_t spent = chip.stats.lineTimeNs - before;
    EXPECT_NEAR(static_cast<double>(spent), 1041660 + 1096000 + 1041660, 60000) << "less the half stop bit";
    EXPECT_EQ(chip.adapter.chipStats().busNs[0], 1096000u);
}

}  // namespace
}  // namespace trelsim
