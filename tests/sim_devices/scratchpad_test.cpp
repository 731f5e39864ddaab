// Writing through the scratchpad: write, read back (verify) and copy, for
// every memory type that has one.
#include <gtest/gtest.h>

#include "host.h"

namespace trelsim::test {
namespace {

// Needs at least one attached device, and the first one must be a ModelDevice, since the cast is
// not checked.
ModelDevice &Model(Bus &bus) { return static_cast<ModelDevice &>(*bus.devices()[0]); }

Bytes PageData(uint8_t seed) {
    Bytes data;
    // Steps of 3 over 32 bytes span 93, so the bytes of a page all differ and a shifted copy
    // cannot pass.
    for (int i = 0; i < 32; ++i) data.push_back(static_cast<uint8_t>(seed + i * 3));
    return data;
}

Bytes MemoryOf(Bus &bus, std::size_t from, std::size_t count) {
    // The memory is held in a local so that both iterators below come from the same vector. The
    // caller must keep from + count within its size.
    const Bytes memory = Model(bus).snapshot().memory;
    return Bytes(memory.begin() + from, memory.begin() + from + count);
}

struct PageWriteCase {
    const char *name;
    uint8_t family;
    uint8_t copyCommand;
    bool crcAfterFullPage;  // EEPROM pages answer a full-page write with a CRC-16
    Bytes confirmation;     // read slots once the copy is done
    uint64_t copyNs;        // how long the copy takes
};

const PageWriteCase kPageWriteCases[] = {
    {"type 1", 0x08, 0x55, false, {0x00, 0x00}, 20000},
    {"type 6", 0x18, 0x5A, false, {0xAA, 0x55}, 20000},
    {"type 7", 0x23, 0x55, true, {0xAA, 0x55}, 5000000},
    {"type 8", 0x21, 0x55, true, {0xAA, 0x55}, 5000000},
};

TEST(Scratchpad, FullPageWriteVerifyAndCopy) {
    for (const PageWriteCase &c : kPageWriteCases) {
        Bus bus;
        const DeviceSpec deviceSpec = SpecFor(c.family);
        bus.attach(MakeDevice(deviceSpec));
        const Bytes data = PageData(0x40);
        // Write command and address 0x0020, low byte first: the start of page 1.
        const Bytes header = {0x0F, 0x20, 0x00};

        const Bytes written = Command(bus, deviceSpec.rom, Concat({header, data, Reads(2)}));
        const Bytes afterData = c.crcAfterFullPage ? StoredCrc16(Concat({header, data})) : Reads(2);
        // The first 35 bytes are the echoes of the 3 header bytes and the 32 data bytes.
        EXPECT_EQ(Tail(written, 35), afterData) << c.name;

        // The 36 read slots take two address bytes, the ending offset 0x1F, 32 data bytes and one
        // more that must stay unanswered.
        EXPECT_EQ(Tail(Command(bus, deviceSpec.rom, Concat({{0xAA}, Reads(36)})), 1),
                  Concat({{0x20, 0x00, 0x1F}, data, Reads(1)}))
            << c.name;

        // A copy with the wrong ending offset copies nothing and stays silent.
        EXPECT_EQ(Tail(Command(bus, deviceSpec.rom, {c.copyCommand, 0x20, 0x00, 0x1E, 0xFF}), 4), Reads(1)) << c.name;
        // The spec gave no memory, so the page still reads as erased, 0xFF throughout.
        EXPECT_EQ(MemoryOf(bus, 32, 32), Reads(32)) << c.name;

        Command(bus, deviceSpec.rom, {c.copyCommand, 0x20, 0x00, 0x1F});
        // The copy runs on the bus clock, so the time has to pass before the confirmation is read.
        // No reset may come between, as these slots still belong to the copy command.
        bus.clock().advance(c.copyNs);
        EXPECT_EQ(Transfer(bus, Reads(2)), c.confirmation) << c.name;
        EXPECT_EQ(Tail(Command(bus, deviceSpec.rom, Concat({{0xF0, 0x20, 0x00}, Reads(32)})), 3), data) << c.name;
        // Page 1 had no counter, so an entry for it appears only through the copy command 0x5A,
        // which also counts.
        EXPECT_EQ(Model(bus).snapshot().counters.count(1), c.copyCommand == 0x5A ? 1u : 0u) << c.name;
    }
}

TEST(Scratchpad, CopyAddsOneToThePageCounter) {
    Bus bus;
    DeviceSpec deviceSpec = SpecFor(0x1A);
    deviceSpec.counters = {{5, 41}};
    bus.attach(MakeDevice(deviceSpec));
    // Address 0xA0 is 160 = 5 * 32, the page whose counter starts at 41. A single byte at offset 0
    // makes the ending offset 0x00 in the copy below.
    Command(bus, deviceSpec.rom, {0x0F, 0xA0, 0x00, 0x77});
    Command(bus, deviceSpec.rom, {0x5A, 0xA0, 0x00, 0x00, 0xFF});
    EXPECT_EQ(Model(bus).snapshot().counters.at(5), 42u);
}

TEST(Scratchpad, PartialWritesCopyOnlyTheWrittenBytes) {
    struct Case {
        const char *name;
        uint8_t ta1;
        Bytes data;
        uint8_t endingOffset;
        Bytes stored;  // what the scratchpad keeps of the data
    } const cases[] = {
        {"inside the page", 0x25, {0x11, 0x22, 0x33}, 0x07, {0x11, 0x22, 0x33}},
        {"past the end of the scratchpad", 0x3E, {0x11, 0x22, 0x33, 0x44}, 0x1F, {0x11, 0x22}},
    };
    for (const Case &c : cases) {
        Bus bus;
        DeviceSpec deviceSpec = SpecFor(0x08);
        // A fill other than 0xFF makes it visible if the copy touches bytes that were not written.
        deviceSpec.memory = Bytes(128, 0x5A);
        bus.attach(MakeDevice(deviceSpec));
        const std::size_t offset = c.ta1 % 32;
        Command(bus, deviceSpec.rom, Concat({{0x0F, c.ta1, 0x00}, c.data}));
        // The scratchpad is read back from the offset of the written address, not from its start,
        // so the stored bytes follow the three header bytes directly.
        EXPECT_EQ(Tail(Command(bus, deviceSpec.rom, Concat({{0xAA}, Reads(3 + c.stored.size() + 1)})), 1),
                  Concat({{c.ta1, 0x00, c.endingOffset}, c.stored, Reads(1)}))
            << c.name;
        EXPECT_EQ(Tail(Command(bus, deviceSpec.rom, {0x55, c.ta1, 0x00, c.endingOffset, 0xFF}), 4), Bytes{0x00}) << c.name;
        // Both cases land in the page at 0x20: 0x25 - 5 and 0x3E - 30.
        const std::size_t page = c.ta1 - offset;
        Bytes expected(32, 0x5A);
        std::copy(c.stored.begin(), c.stored.end(), expected.begin() + offset);
        EXPECT_EQ(MemoryOf(bus, page, 32), expected) << c.name;
    }
}

TEST(Scratchpad, CopyNeedsTheAddressOfTheLastWrite) {
    Bus bus;
    const DeviceSpec deviceSpec = SpecFor(0x0C);
    bus.attach(MakeDevice(deviceSpec));
    EXPECT_EQ(Tail(Command(bus, deviceSpec.rom, {0x55, 0x00, 0x00, 0x00, 0xFF}), 4), Reads(1));  // nothing written yet
    Command(bus, deviceSpec.rom, {0x0F, 0x40, 0x01, 0x99});
    // Only the high address byte is wrong here, so a device comparing just the low byte would
    // copy. The refused attempt must also leave the scratchpad intact for the correct copy below.
    EXPECT_EQ(Tail(Command(bus, deviceSpec.rom, {0x55, 0x40, 0x00, 0x00, 0xFF}), 4), Reads(1));
    EXPECT_EQ(MemoryOf(bus, 0x140, 1), Bytes{0xFF});
    EXPECT_EQ(MemoryOf(bus, 0x40, 1), Bytes{0xFF});
    EXPECT_EQ(Tail(Command(bus, deviceSpec.rom, {0x55, 0x40, 0x01, 0x00, 0xFF}), 4), Bytes{0x00});
    EXPECT_EQ(MemoryOf(bus, 0x140, 1), Bytes{0x99});
}

TEST(Scratchpad, SinglePageCopiesOnlyAfterItsConfirmationByte) {
    struct Case {
        const char *name;
        uint8_t confirmation;
        bool copies;
    } const cases[] = {{"confirmed", 0xA5, true}, {"wrong confirmation", 0x5A, false}};
    for (const Case &c : cases) {
        Bus bus;
        DeviceSpec deviceSpec = SpecFor(0x14);
        deviceSpec.memory = Bytes(32, 0x00);
        bus.attach(MakeDevice(deviceSpec));
        const Bytes data = PageData(0x81);
        Command(bus, deviceSpec.rom, Concat({{0x0F, 0x00}, data}));
        // This family takes a single address byte. Reading from offset 4 leaves 28 data bytes, and
        // the 29th slot must stay silent.
        EXPECT_EQ(Tail(Command(bus, deviceSpec.rom, Concat({{0xAA, 0x04}, Reads(29)})), 2),
                  Concat({Bytes(data.begin() + 4, data.end()), Reads(1)}))
            << c.name;
        // The reply must equal what was sent, so the device gives no sign on the line whether it
        // accepted the confirmation. Only the memory read after the copy time tells.
        EXPECT_EQ(Command(bus, deviceSpec.rom, {0x55, c.confirmation}), Bytes({0x55, c.confirmation})) << c.name;
        bus.clock().advance(10000000);  // the copy time of the single page
        EXPECT_EQ(Tail(Command(bus, deviceSpec.rom, Concat({{0xF0, 0x00}, Reads(32)})), 2), c.copies ? data : Bytes(32, 0))
            << c.name;
    }
}

}  // namespace
}  // namespace trelsim::test
