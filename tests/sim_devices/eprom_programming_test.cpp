// Programming EPROM bytes: the device confirms command, address and value
// with its check code, a programming pulse clears the bits that are 0 in the
// value unless protection forbids it, and the next read gives the byte.
#include <gtest/gtest.h>

#include "host.h"

namespace trelsim::test {
namespace {

struct ProgramCase {
    const char *name;
    uint8_t family;
    uint8_t command;           // 0x0F data memory, 0x55 status memory
    uint16_t address;
    uint8_t before, value;
    std::vector<std::pair<std::size_t, uint8_t>> status;  // status bytes set up first
    uint64_t pulseNs;          // how long the programming voltage is applied; 0 = no pulse
    uint8_t after;
};

constexpr uint64_t kPulse = 500000;  // a programming pulse must last 480 us

const ProgramCase kCases[] = {
    {"type 2 data byte", 0x09, 0x0F, 0x45, 0xF3, 0x5C, {}, kPulse, 0x50},
    {"type 2 without a pulse", 0x09, 0x0F, 0x45, 0xF3, 0x5C, {}, 0, 0xF3},
    {"type 2 pulse too short to program", 0x09, 0x0F, 0x45, 0xF3, 0x5C, {}, 400000, 0xF3},
    {"type 2 pulse never sets a bit", 0x09, 0x0F, 0x10, 0x0F, 0xF0, {}, kPulse, 0x00},
    {"type 2 write-protected page", 0x09, 0x0F, 0x45, 0xF3, 0x00, {{0, 0xFB}}, kPulse, 0xF3},
    {"type 2 other page of a protected device", 0x09, 0x0F, 0x65, 0xFF, 0x00, {{0, 0xFB}}, kPulse, 0x00},
    {"type 2 redirection byte", 0x09, 0x55, 0x03, 0xFF, 0xFD, {}, kPulse, 0xFD},
    {"type 3 data byte", 0x0B, 0x0F, 0x7FF, 0xFF, 0xA5, {}, kPulse, 0xA5},
    {"type 3 write-protected page", 0x0B, 0x0F, 0x7FF, 0xFF, 0xA5, {{7, 0x7F}}, kPulse, 0xFF},
    {"type 3 redirection byte", 0x0B, 0x55, 0x100 + 9, 0xFF, 0xF1, {}, kPulse, 0xF1},
    {"type 3 protected redirection byte", 0x0B, 0x55, 0x100 + 9, 0xFF, 0xF1, {{33, 0xFD}}, kPulse, 0xFF},
    {"type 3 used mark", 0x0F, 0x55, 0x40 + 3, 0xFF, 0xEF, {}, kPulse, 0xEF},
    {"type 4 write-protected page", 0x12, 0x0F, 0x61, 0xFF, 0x00, {{0, 0xF7}}, kPulse, 0xFF},
    {"type 4 data byte", 0x12, 0x0F, 0x61, 0xFF, 0x3C, {{0, 0xFB}}, kPulse, 0x3C},
};

TEST(EpromProgramming, PulseClearsBitsWhereAllowed) {
    for (const ProgramCase &c : kCases) {
        Bus bus;
        DeviceSpec deviceSpec = SpecFor(c.family);
        deviceSpec.memory.assign(DataMemorySize(c.family), 0xFF);
        deviceSpec.status.assign(StatusMemorySize(c.family), 0xFF);
        Bytes &target = c.command == 0x0F ? deviceSpec.memory : deviceSpec.status;
        target[c.address] = c.before;
        for (const auto &[address, byte] : c.status) deviceSpec.status[address] = byte;
        bus.attach(MakeDevice(deviceSpec));

        const Bytes sent = {c.command, static_cast<uint8_t>(c.address & 0xFF), static_cast<uint8_t>(c.address >> 8),
                            c.value};
        const bool crc8 = c.family == 0x09;
        const Bytes check = crc8 ? Bytes{Crc8(sent)} : StoredCrc16(sent);
        EXPECT_EQ(Tail(Command(bus, deviceSpec.rom, Concat({sent, Reads(check.size())})), 4), check) << c.name;
        if (c.pulseNs > 0) bus.programPulse(c.pulseNs);
        EXPECT_EQ(bus.byte(0xFF), c.after) << c.name;

        const DeviceSpec now = static_cast<ModelDevice &>(*bus.devices()[0]).snapshot();
        EXPECT_EQ((c.command == 0x0F ? now.memory : now.status)[c.address], c.after) << c.name;
    }
}

TEST(EpromProgramming, PulseOutsideAProgrammingCommandChangesNothing) {
    Bus bus;
    const DeviceSpec deviceSpec = SpecFor(0x09);
    bus.attach(MakeDevice(deviceSpec));
    Command(bus, deviceSpec.rom, {0x0F, 0x00, 0x00, 0x00, 0xFF});
    bus.byte(0xFF);  // read back: the command is over
    bus.programPulse();
    bus.reset();
    bus.programPulse();
    EXPECT_EQ(static_cast<ModelDevice &>(*bus.devices()[0]).snapshot().memory[0], 0xFF);
}

}  // namespace
}  // namespace trelsim::test
