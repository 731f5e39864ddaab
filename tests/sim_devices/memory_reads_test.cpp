// Reads of every memory type with their check codes. The expected answers
// are built here from the answer formats: CRC-8 answers confirm command and
// address and then each piece of data; CRC-16 answers cover command, address
// and data on the first page and a page's own bytes on later ones.
#include <gtest/gtest.h>

#include "host.h"

namespace trelsim::test {
namespace {

// The factor 37 is odd, so 256 consecutive positions give 256 different values and a reply shifted
// by one byte cannot match. Position 0x7E gives 126 * 37 + 11 = 4673, which is 0x41 in its low
// byte, and 0x7F gives 0x66.
uint8_t MemoryPattern(std::size_t i) { return static_cast<uint8_t>(i * 37 + 11); }
// At the same index this never equals MemoryPattern: the two would agree only where 16 * i is 6
// modulo 256, which no i satisfies. A status byte answered from data memory therefore shows up.
uint8_t StatusPattern(std::size_t i) { return static_cast<uint8_t>(i * 53 + 5); }

// The same sizes and patterns fill the simulated device and build the expected replies, so both
// sides of a comparison come from one place. The ranges are half open, from `from` up to but not
// including `to`.
struct Device {
    uint8_t family;
    std::size_t memorySize;
    std::size_t statusSize;

    Bytes memory(std::size_t from, std::size_t to) const {
        Bytes bytes;
        // Positions past the size give 0xFF, the value a read slot carries when no device pulls
        // the line down.
        for (std::size_t i = from; i < to; ++i) bytes.push_back(i < memorySize ? MemoryPattern(i) : 0xFF);
        return bytes;
    }
    Bytes status(std::size_t from, std::size_t to) const {
        Bytes bytes;
        for (std::size_t i = from; i < to; ++i) bytes.push_back(i < statusSize ? StatusPattern(i) : 0xFF);
        return bytes;
    }
    DeviceSpec deviceSpec() const {
        DeviceSpec deviceSpec = SpecFor(family);
        deviceSpec.memory = memory(0, memorySize);
        deviceSpec.status = status(0, statusSize);
        // The counters belong to pages 2 and 3, at 0x40 and 0x60 with 32-byte pages. The other
        // pages stay without one on purpose, and the read from 0x30 in page 1 relies on that.
        deviceSpec.counters = {{2, 0x01020304}, {3, 0xA0B0C0D0}};
        return deviceSpec;
    }
};

Bytes Crc8Of(const Bytes &covered) { return {Crc8(covered)}; }

// One page of a CRC-16 page read: `leading` are the command and address
// bytes the first page's check code also covers.
Bytes Crc16Page(const Bytes &leading, const Bytes &page) {
    // `leading` enters the CRC but not the result, because the host sent those bytes itself and
    // the test cuts their echoes off the reply. Later pages pass an empty `leading`, as their code
    // starts afresh.
    return Concat({page, StoredCrc16(Concat({leading, page}))});
}

struct ReadCase {
    const char *name;
    Device device;
    Bytes command;  // command and address
    Bytes expected; // the bytes read after them
};

// Addresses go low byte first, so {0xA5, 0xC0, 0x07} reads from 0x07C0 = 1984 = 62 * 32, the start
// of page 62, whose redirection byte is status byte 256 + 62 = 318. A read that starts inside a
// page covers only the rest of it: 0x0C with 8-byte pages gives bytes 12 to 15, then the full page
// 16 to 23. A closing Reads(1) or Reads(2) checks that the device falls silent after its last
// answer.
std::vector<ReadCase> ReadCases() {
    const Device nvram{0x08, 128, 0}, single{0x14, 32, 0}, eprom2{0x09, 128, 8}, eprom3{0x0B, 2048, 320},
        eprom4{0x12, 128, 8}, counter{0x18, 128, 0}, eeprom{0x23, 512, 0}, paged{0x21, 512, 0},
        shortPages{0x20, 24, 0};
    // Four zero bytes follow each counter in the reply, and a page without a counter sends four
    // more in the counter's place.
    const Bytes zeros(4, 0x00);
    return {
        {"type 1 memory past its end", nvram, {0xF0, 0x7E, 0x00}, Concat({nvram.memory(0x7E, 0x80), Reads(2)})},
        {"type 5 memory from its address byte", single, {0xF0, 0x1D}, Concat({single.memory(0x1D, 0x20), Reads(1)})},
        {"type 7 memory", eeprom, {0xF0, 0x05, 0x01}, eeprom.memory(0x105, 0x10A)},
        {"type 2 memory after a CRC-8 of command and address", eprom2, {0xF0, 0x7E, 0x00},
         Concat({Crc8Of({0xF0, 0x7E, 0x00}), eprom2.memory(0x7E, 0x80), Reads(1)})},
        {"type 2 pages with a CRC-8 per page", eprom2, {0xC3, 0x50, 0x00},
         Concat({Crc8Of({0xC3, 0x50, 0x00}), eprom2.memory(0x50, 0x60), Crc8Of(eprom2.memory(0x50, 0x60)),
                 eprom2.memory(0x60, 0x80), Crc8Of(eprom2.memory(0x60, 0x80)), Reads(1)})},
        {"type 2 status page", eprom2, {0xAA, 0x00, 0x00},
         Concat({Crc8Of({0xAA, 0x00, 0x00}), eprom2.status(0, 8), Crc8Of(eprom2.status(0, 8)), Reads(1)})},
        {"type 3 pages with redirection bytes", eprom3, {0xA5, 0xC0, 0x07},
         Concat({eprom3.status(256 + 62, 256 + 63), StoredCrc16(Concat({{0xA5, 0xC0, 0x07}, eprom3.status(318, 319)})),
                 Crc16Page({}, eprom3.memory(62 * 32, 63 * 32)), eprom3.status(319, 320),
                 StoredCrc16(eprom3.status(319, 320)), Crc16Page({}, eprom3.memory(63 * 32, 64 * 32)), Reads(1)})},
        {"type 3 status pages up to the end of status memory", eprom3, {0xAA, 0x34, 0x01},
         Concat({Crc16Page({0xAA, 0x34, 0x01}, eprom3.status(0x134, 0x138)), Crc16Page({}, eprom3.status(0x138, 0x140)),
                 Reads(1)})},
        {"type 3 memory without check codes", eprom3, {0xF0, 0xFF, 0x07}, Concat({eprom3.memory(0x7FF, 0x800), Reads(1)})},
        {"type 4 redirection byte from status byte 1 + page", eprom4, {0xA5, 0x60, 0x00},
         Concat({eprom4.status(4, 5), StoredCrc16(Concat({{0xA5, 0x60, 0x00}, eprom4.status(4, 5)})),
                 Crc16Page({}, eprom4.memory(0x60, 0x80)), Reads(1)})},
        {"type 4 status page", eprom4, {0xAA, 0x02, 0x00},
         Concat({Crc16Page({0xAA, 0x02, 0x00}, eprom4.status(2, 8)), Reads(1)})},
        {"type 6 pages with their counters", counter, {0xA5, 0x40, 0x00},
         Concat({Crc16Page({0xA5, 0x40, 0x00}, Concat({counter.memory(0x40, 0x60), {0x04, 0x03, 0x02, 0x01}, zeros})),
                 Crc16Page({}, Concat({counter.memory(0x60, 0x80), {0xD0, 0xC0, 0xB0, 0xA0}, zeros})), Reads(1)})},
        {"type 6 page without a counter", counter, {0xA5, 0x30, 0x00},
         Concat({Crc16Page({0xA5, 0x30, 0x00}, Concat({counter.memory(0x30, 0x40), zeros, zeros}))})},
        {"type 8 pages past the data pages read erased", paged, {0xA5, 0xE0, 0x01},
         Concat({Crc16Page({0xA5, 0xE0, 0x01}, paged.memory(0x1E0, 0x200)), Crc16Page({}, Reads(32))})},
        {"type 8 page 200", paged, {0xA5, 0x00, 0x19}, Crc16Page({0xA5, 0x00, 0x19}, Reads(32))},
        {"type 8 past page 255", paged, {0xA5, 0xE0, 0x1F}, Concat({Crc16Page({0xA5, 0xE0, 0x1F}, Reads(32)), Reads(2)})},
        {"type 9 pages of 8 bytes", shortPages, {0xAA, 0x0C, 0x00},
         Concat({Crc16Page({0xAA, 0x0C, 0x00}, shortPages.memory(12, 16)), Crc16Page({}, shortPages.memory(16, 24)),
                 Reads(1)})},
    };
}

TEST(MemoryReads, AnswersWithTheirCheckCodes) {
    for (const ReadCase &c : ReadCases()) {
        Bus bus;
        const DeviceSpec deviceSpec = c.device.deviceSpec();
        bus.attach(MakeDevice(deviceSpec));
        // The length of `expected` sets the number of read slots, so a case that should also prove
        // silence has to list the trailing 0xFF bytes.
        const Bytes reply = Command(bus, deviceSpec.rom, Concat({c.command, Reads(c.expected.size())}));
        // Transfer returns a byte for each one written, so the echoes of command and address come
        // first and are dropped here.
        EXPECT_EQ(Tail(reply, c.command.size()), c.expected) << c.name;
    }
}

TEST(MemoryReads, CheckCodesAreTheInvertedCrcOfTheirBytes) {
    // The receiver's test: the CRC-16 over the covered bytes and the two
    // stored bytes leaves 0xB001.
    const Bytes covered = {0xA5, 0x20, 0x00, 0x01, 0x02};
    EXPECT_EQ(Crc16(Concat({covered, StoredCrc16(covered)})), 0xB001);
    // The expected replies are built with these same helpers, so fixed results for the digits 1 to
    // 9 are needed to pin the helpers themselves down.
    EXPECT_EQ(Crc16(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xBB3D);
    EXPECT_EQ(Crc8(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xA1);
}

TEST(MemoryReads, FamiliesWithoutMemoryAnswerTheirNumberOnly) {
    for (uint8_t family : {0x01, 0x1F, 0x24, 0x7E}) {
        Bus bus;
        DeviceSpec deviceSpec = SpecFor(family);
        // With zeros in the spec, a device that wrongly answered the memory read would give 0x00
        // rather than the 0xFF of an idle line.
        deviceSpec.memory = {0x00, 0x00};
        bus.attach(MakeDevice(deviceSpec));
        EXPECT_EQ(Tail(Command(bus, deviceSpec.rom, {0xF0, 0x00, 0x00, 0xFF}), 3), Bytes{0xFF}) << int(family);
        bus.reset();
        // The reset before this is needed because the memory command has left the device past its
        // ROM layer.
        EXPECT_EQ(Tail(Transfer(bus, Concat({{0x33}, Reads(8)})), 1), Bytes(deviceSpec.rom.begin(), deviceSpec.rom.end()));
        EXPECT_EQ(static_cast<ModelDevice &>(*bus.devices()[0]).snapshot().memory, deviceSpec.memory);
    }
}

TEST(MemoryReads, FamilySizes) {
    // Where the status size exceeds 256 it is 256 plus one byte for each 32-byte data page: 2048 /
    // 32 = 64 gives 320 for 0x0B, 256 pages give 512 for 0x0F, and 16 pages give 272 for 0x13.
    struct Case {
        uint8_t family;
        std::size_t data, status;
    } const cases[] = {{0x0C, 8192, 0}, {0x8C, 8192, 0}, {0x0B, 2048, 320}, {0x0F, 8192, 512}, {0x13, 512, 272},
                       {0x09, 128, 8},  {0x14, 32, 0},   {0x20, 24, 0},     {0x1F, 0, 0},      {0x24, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(DataMemorySize(c.family), c.data) << int(c.family);
        EXPECT_EQ(StatusMemorySize(c.family), c.status) << int(c.family);
    }
}

}  // namespace
}  // namespace trelsim::test
