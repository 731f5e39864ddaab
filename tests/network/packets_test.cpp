// Pages and packets on every memory type, on the slot-level test driver.
#include "dispatch/state_layout.h"
#include "support/slot_bus.h"

namespace nettest {
namespace {

constexpr int kPage = 32;

struct Family {
    const char *name;
    uint8_t code;
    int memoryType;
    int pages;
};

const Family kType1{"type 1", 0x0C, 1, 256};
const Family kType2{"type 2", 0x09, 2, 4};
const Family kType3{"type 3", 0x0B, 3, 64};
const Family kType4{"type 4", 0x12, 4, 4};
const Family kType5{"type 5", 0x14, 5, 1};
const Family kType6{"type 6", 0x1A, 6, 16};
const Family kType7{"type 7", 0x23, 7, 16};
const Family kType8{"type 8", 0x21, 8, 16};
// Type 9 pages hold eight bytes, 24 in all, so offsets computed with kPage do not apply to this
// family.
const Family kType9{"type 9", 0x20, 9, 3};

// Tests describe a device with specOf and place, put it on the bus with addCurrent, and compare
// its memory after the library call. Changing the description after addCurrent is not meant to
// reach the device; memory() reads the device's own snapshot.
class PacketTest : public SlotBusTest {
  protected:
    // A description of one device of the family with its memory preset to `fill`.
    static trelsim::DeviceSpec specOf(const Family &family, uint8_t fill = 0x00) {
        trelsim::DeviceSpec deviceSpec;
        deviceSpec.rom = MakeRom(family.code, 0x010203);
        deviceSpec.memory.assign(trelsim::DataMemorySize(family.code), fill);
        return deviceSpec;
    }

    // Stores bytes from the start of a page, as far as the memory reaches.
    static void place(trelsim::DeviceSpec &deviceSpec, int page, const std::vector<uint8_t> &bytes) {
        // Bytes beyond the end of memory are dropped, which lets a test store a packet that is cut
        // off by the end of the device.
        for (size_t i = 0; i < bytes.size() && page * kPage + i < deviceSpec.memory.size(); ++i)
            deviceSpec.memory[page * kPage + i] = bytes[i];
    }

    // The returned reference belongs to a device held by the bus, so it must not be used after
    // bus_.devices().clear().
    trelsim::ModelDevice &addCurrent(const trelsim::DeviceSpec &deviceSpec) {
        auto &device = add(deviceSpec);
        makeCurrent(deviceSpec.rom);
        return device;
    }

    static std::vector<uint8_t> memory(trelsim::ModelDevice &device, int page, int count) {
        const auto all = device.snapshot().memory;
        return {all.begin() + page * kPage, all.begin() + page * kPage + count};
    }

    // Finds the record of the port under test, type kSlotPortType and number 1, by its slot index.
    // Throwing ends the test with a failure, as there is no record to return a reference to.
    ravo::PortRecord &record() {
        auto *buffer = reinterpret_cast<ravo::StateBuffer *>(state());
        for (int i = 0; i < ravo::kPortSlots; ++i)
            if (buffer->slots[i].portType == kSlotPortType && buffer->slots[i].portNumber == 1) return buffer->records[i];
        throw std::runtime_error("no record");
    }

    int32_t read(int page, GuardedBuffer &out, int16_t maxLength = 508) {
        return RavoReadPacket(handle_, state(), static_cast<int16_t>(page), out.data(), maxLength);
    }
};

// Packets written and read back; the device then holds the packet as the
// format rules give it, and types 7 and 8 rewrite the rest of the last page.
// Devices powered from the bus line alone need the strong pull-up for the
// EEPROM types' copies, and every copy its time.
TEST_F(PacketTest, WrittenPacketsReadBackOnEveryWritableType) {
    // The lengths sit on the edges of the format. With one length byte and two check bytes, 29
    // data bytes fill a page exactly and 30 need a second one. From 255 on the length takes two
    // bytes, so 508 makes 512 bytes, or 16 pages.
    const int lengths[] = {0, 1, 28, 29, 30, 254, 255, 508};
    for (const bool busPowered : {false, true})
    for (const Family &family : {kType1, kType5, kType6, kType7, kType8}) {
        bus_.devices().clear();
        auto deviceSpec = specOf(family, 0x00);
        deviceSpec.busPowered = busPowered;
        auto &device = addCurrent(deviceSpec);
        const int page = 0;
        for (const int length : lengths) {
            const auto data = Pattern(length, static_cast<uint8_t>(length));
            const auto packet = PacketBytes(page, data);
            const int pagesNeeded = static_cast<int>((packet.size() + kPage - 1) / kPage);
            // Lengths that do not fit the device are passed over: type 5 has a single page, so it
            // takes part only up to 29 bytes.
            if (page + pagesNeeded > family.pages) continue;
            SCOPED_TRACE(std::string(family.name) + (busPowered ? ", bus-powered" : "") + ", length " +
                         std::to_string(length));
            ASSERT_EQ(RavoWritePacket(handle_, state(), page, data.data(), length), length);
            auto expected = packet;
            const auto stored = memory(device, page, pagesNeeded * kPage);
            const bool wholePage = family.memoryType == 7 || family.memoryType == 8;
            // The device is kept across the lengths, so older packets may still lie behind the new
            // one. For types 1, 5 and 6 those bytes are taken from the device itself and thus not
            // checked; for types 7 and 8 the rest of the last page must read 0xFF.
            for (size_t i = packet.size(); i < stored.size(); ++i) expected.push_back(wholePage ? 0xFF : stored[i]);
            EXPECT_EQ(stored, expected);

            GuardedBuffer out(length);
            ASSERT_EQ(read(page, out, static_cast<int16_t>(length)), length);
            EXPECT_EQ(out.first(length), data);
            EXPECT_TRUE(out.guardIntact());
        }
    }
}

TEST_F(PacketTest, StoredPacketsReadOnTheEpromTypes) {
    for (const Family &family : {kType2, kType3, kType4}) {
        SCOPED_TRACE(family.name);
        bus_.devices().clear();
        auto deviceSpec = specOf(family, 0xFF);
        const auto data = Pattern(40, kPatternSeed);
        // The packet is put straight into the simulated memory, as RavoWritePacket does not serve
        // these types. Its 43 bytes start on page 1 and end on page 2, so reading has to cross a
        // page.
        place(deviceSpec, 1, PacketBytes(1, data));
        addCurrent(deviceSpec);
        GuardedBuffer out(40);
        ASSERT_EQ(read(1, out, 40), 40);
        EXPECT_EQ(out.first(40), data);
    }
}

TEST_F(PacketTest, PacketsThatDoNotCheckAreRefused) {
    auto deviceSpec = specOf(kType1, 0xFF);
    // The packet is intact in itself, but its check code was seeded with page 2, so reading it
    // from page 3 must fail.
    place(deviceSpec, 3, PacketBytes(2, Pattern(10, kPatternSeed)));      // made for another page
    place(deviceSpec, 5, {0xFF, 0xFE});                     // length 509
    // The packet takes 43 bytes and only 32 are left on page 255, so place stores just its
    // beginning.
    place(deviceSpec, 255, PacketBytes(255, Pattern(40, kPatternSeed)));  // would run past the last page
    place(deviceSpec, 6, PacketBytes(6, Pattern(20, kPatternSeed)));
    addCurrent(deviceSpec);
    struct Case {
        const char *name;
        int page;
        int16_t maxLength;
        int32_t expected;
    };
    // Only a buffer that is too short, 19 bytes for a packet of 20, has an error of its own; the
    // other cases all end in a transfer error. The guard check shows that none of them writes past
    // the given length.
    const Case cases[] = {
        {"check code seeded with another page", 3, 508, RAVO_E_TRANSFER},
        {"never written: length field 0xFF 0xFF", 4, 508, RAVO_E_TRANSFER},
        {"length above 508", 5, 508, RAVO_E_TRANSFER},
        {"packet runs past the device", 255, 508, RAVO_E_TRANSFER},
        {"maximum length too short", 6, 19, RAVO_E_TOO_LONG},
        {"page beyond the device", 256, 508, RAVO_E_TRANSFER},
        {"negative page", -1, 508, RAVO_E_TRANSFER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is exactly as long as the maximum passed to the call, so one byte too many
        // would already damage the guard.
        GuardedBuffer out(c.maxLength > 0 ? c.maxLength : 0);
        EXPECT_EQ(read(c.page, out, c.maxLength), c.expected);
        EXPECT_TRUE(out.guardIntact());
    }
}

TEST_F(PacketTest, RedirectedPagesGiveTheReplacingPage) {
    struct Case {
        Family family;
        size_t statusByte;  // where the device keeps the redirection byte of page 1
    };
    for (const Case &c : {Case{kType2, 1 + 1}, Case{kType3, 256 + 1}, Case{kType4, 1 + 1}}) {
        SCOPED_TRACE(c.family.name);
        bus_.devices().clear();
        auto deviceSpec = specOf(c.family, 0xFF);
        // A status byte of 0xFF means that the page is not redirected, so this fill leaves only
        // the page set on the next line redirected.
        deviceSpec.status.assign(trelsim::StatusMemorySize(c.family.code), 0xFF);
        // The device stores the replacing page complemented: page 3 is kept as 0xFC, and the
        // library has to turn it back into 3.
        deviceSpec.status[c.statusByte] = static_cast<uint8_t>(~3);
        // Page 1 still holds a valid packet, so the redirected result shows that the redirection
        // wins over readable data.
        place(deviceSpec, 1, PacketBytes(1, Pattern(5, kPatternSeed)));
        addCurrent(deviceSpec);
        GuardedBuffer out(8);
        EXPECT_EQ(read(1, out, 8), RAVO_E_REDIRECTED);
        EXPECT_EQ(out.data()[0], 3);
        // A type 3 page read still returns the 32 bytes and puts the redirection after them, at
        // index 32. Page 2 has status 0xFF, whose complement is 0.
        if (c.family.memoryType == 3) {
            uint8_t page[41];
            ASSERT_EQ(RavoExtendedReadPage(handle_, state(), 1, page, 0), 32);
            EXPECT_EQ(page[32], 3);
            ASSERT_EQ(RavoExtendedReadPage(handle_, state(), 2, page, 0), 32);
            EXPECT_EQ(page[32], 0);
        }
    }
}

TEST_F(PacketTest, PageReads) {
    auto type6 = specOf(kType6, 0x5C);
    type6.counters[3] = 0x01020304;
    auto type9 = specOf(kType9, 0x00);
    // Each byte shows its own address, so page 1, which starts at byte 8, has to begin with 0x48.
    for (int i = 0; i < 24; ++i) type9.memory[i] = static_cast<uint8_t>(0x40 + i);
    auto type8 = specOf(kType8, 0x77);
    struct Case {
        const char *name;
        trelsim::DeviceSpec deviceSpec;
        int16_t page;
        int16_t mode;
        int32_t expected;
        std::vector<uint8_t> bytes;  // expected bytes at the start of the buffer
    };
    std::vector<uint8_t> type6Page(32, 0x5C);
    // The counter follows the 32 data bytes with its lowest byte first, then four zero bytes,
    // which makes the 40 bytes returned. The ninth value is the last byte of the 41-byte buffer
    // and must be 0 as well.
    for (uint8_t b : {0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0, 0}) type6Page.push_back(b);
    const Case cases[] = {
        {"type 6 page with its counter", type6, 3, 0, 40, type6Page},
        {"type 9 page", type9, 1, 0, 8, {0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x00}},
        {"type 8 page above the table's pages", type8, 200, 0, 32, {}},
        {"type 8 status page", type8, 0, 1, RAVO_E_NOT_SERVED, {}},
        {"type 1 has no page read", specOf(kType1), 0, 0, RAVO_E_NOT_SERVED, {}},
        {"type 9 page beyond the device", type9, 3, 0, RAVO_E_TRANSFER, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bus_.devices().clear();
        addCurrent(c.deviceSpec);
        GuardedBuffer out(41);
        EXPECT_EQ(RavoExtendedReadPage(handle_, state(), c.page, out.data(), c.mode), c.expected);
        // Cases without expected bytes check only the result and the guard.
        if (!c.bytes.empty()) {
            EXPECT_EQ(out.first(c.bytes.size()), c.bytes);
        }
        EXPECT_TRUE(out.guardIntact());
    }
}

TEST_F(PacketTest, PageReadModeOtherThanDataOrStatusTouchesNoBus) {
    addCurrent(specOf(kType3));
    uint8_t page[41];
    EXPECT_EQ(RavoExtendedReadPage(handle_, state(), 0, page, 2), RAVO_E_NOT_SERVED);
    EXPECT_EQ(calls("RavoTouchReset"), 0);
}

TEST_F(PacketTest, FollowingPageContinuesWithoutAddressing) {
    auto deviceSpec = specOf(kType1, 0xFF);
    // 29 data bytes with length and check code fill page 4 to its last byte, so after this read
    // the device stands at the start of page 5.
    place(deviceSpec, 4, PacketBytes(4, Pattern(29, kPatternSeed)));
    place(deviceSpec, 5, PacketBytes(5, Pattern(12, 0x80)));
    addCurrent(deviceSpec);
    GuardedBuffer out(29);
    ASSERT_EQ(read(4, out, 29), 29);
    const auto resets = calls("RavoTouchReset");
    // The flag is set by hand to ask for the continuation. The unchanged reset count then proves
    // that page 5 was read without selecting the device again.
    record().continueRead = 1;
    ASSERT_EQ(read(5, out, 29), 12);
    EXPECT_EQ(out.first(12), Pattern(12, 0x80));
    EXPECT_EQ(calls("RavoTouchReset"), resets);
}

TEST_F(PacketTest, WritesRefusedBeforeAnyBusTraffic) {
    struct Case {
        const char *name;
        Family family;
        int16_t page;
        int16_t length;
        int32_t expected;
    };
    // Each case must be refused on its arguments or its family alone. Page 15 with 30 bytes is the
    // closest one: the packet takes 33 bytes and would need page 16, one more than type 6 has.
    const Case cases[] = {
        {"would end past the highest page", kType6, 15, 30, RAVO_E_ADDRESS},
        {"negative page", kType6, -1, 3, RAVO_E_ADDRESS},
        {"length above 508", kType1, 0, 509, RAVO_E_TRANSFER},
        {"negative length", kType1, 0, -1, RAVO_E_TRANSFER},
        {"read-only type 9", kType9, 0, 3, RAVO_E_NOT_SERVED},
        {"EPROM without a program job", kType3, 0, 3, RAVO_E_NOT_SERVED},
    };
    // There are 509 bytes so that the over-long case still points at real data.
    const auto data = Pattern(509, kPatternSeed);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bus_.devices().clear();
        addCurrent(specOf(c.family));
        // Counted after the device is made current, so only resets made by the write itself would
        // show up.
        const auto resets = calls("RavoTouchReset");
        EXPECT_EQ(RavoWritePacket(handle_, state(), c.page, data.data(), c.length), c.expected);
        EXPECT_EQ(calls("RavoTouchReset"), resets);
    }
}

TEST_F(PacketTest, EpromWriteInsideAProgramJobIsNotServed) {
    const auto deviceSpec = specOf(kType3, 0xFF);
    addCurrent(deviceSpec);
    auto *header = reinterpret_cast<ravo::StateBuffer *>(state());
    auto *job = reinterpret_cast<ravo::JobArea *>(state() + ravo::kJobAreaOffset);
    // The job is written after the device was made current, because selecting a device can end a
    // job. The write is refused as it is without a job, and the job must remain active.
    std::copy(deviceSpec.rom.begin(), deviceSpec.rom.end(), job->jobRom);
    header->jobActive = 1;
    const auto data = Pattern(3, kPatternSeed);
    EXPECT_EQ(RavoWritePacket(handle_, state(), 0, data.data(), 3), RAVO_E_NOT_SERVED);
    EXPECT_EQ(header->jobActive, 1);
    EXPECT_EQ(calls("RavoTouchReset"), 0);
}

// Faults the bus can throw at a transfer. Block transfers are counted from
// the call's first: for a type 1 packet write per page the scratchpad
// write, its read-back, the copy.
TEST_F(PacketTest, InjectedFaults) {
    const auto data = Pattern(40, kPatternSeed);
    auto written = specOf(kType1, 0xFF);
    place(written, 2, PacketBytes(2, data));

    {
        SCOPED_TRACE("a flipped bit in a page's check code");
        auto deviceSpec = specOf(kType8, 0x33);
        addCurrent(deviceSpec);
        // The check code starts after nine bytes of selection, three of command and address, and
        // 32 of data, so index 44 is its first byte.
        control_.flipBlockBits(0, 9 + 3 + 32, 0x01);
        uint8_t page[41];
        EXPECT_EQ(RavoExtendedReadPage(handle_, state(), 0, page, 0), RAVO_E_CHECK);
    }
    {
        SCOPED_TRACE("a short echo in a packet read");
        bus_.devices().clear();
        addCurrent(written);
        // The same failing block is tried on two calls: the packet read turns -12 into its
        // transfer error, while the page read hands it on as it is.
        control_.failBlock(0, 5, -12);
        GuardedBuffer out(40);
        EXPECT_EQ(read(2, out, 40), RAVO_E_TRANSFER);
        control_.failBlock(0, 5, -12);
        uint8_t page[41];
        bus_.devices().clear();
        addCurrent(specOf(kType8));
        EXPECT_EQ(RavoExtendedReadPage(handle_, state(), 0, page, 0), -12);
    }
    {
        SCOPED_TRACE("the device leaves in the middle of a packet");
        bus_.devices().clear();
        auto &device = addCurrent(written);
        // Each byte takes eight slots. Selection is 1 + 8 bytes, command and address 3, page 2
        // gives 32 and page 3 four more, so the device leaves after 48 bytes with part of the
        // 43-byte packet still to come.
        device.faults().leaveAfterSlots = 8 * (1 + 8 + 3 + 32 + 4);
        GuardedBuffer out(40);
        EXPECT_EQ(read(2, out, 40), RAVO_E_TRANSFER);
        EXPECT_TRUE(out.guardIntact());
    }
    {
        SCOPED_TRACE("a read-back that differs on the second page");
        bus_.devices().clear();
        auto &device = addCurrent(specOf(kType1, 0x00));
        // Blocks count from 0: page 2 uses 0 to 2, page 3 writes its scratchpad in 3 and reads it
        // back in 4, which is the one disturbed here.
        control_.flipBlockBits(4, 9 + 1 + 3, 0x04);
        EXPECT_EQ(RavoWritePacket(handle_, state(), 2, data.data(), 40), RAVO_E_TRANSFER);
        const auto packet = PacketBytes(2, data);
        // Page 2 was copied before the fault and stays written, while page 3 must not be copied
        // after its read-back differed. A failed packet write can therefore leave the first pages
        // changed.
        EXPECT_EQ(memory(device, 2, 32), std::vector<uint8_t>(packet.begin(), packet.begin() + 32));
        EXPECT_EQ(memory(device, 3, 32), std::vector<uint8_t>(32, 0x00));
    }
    {
        SCOPED_TRACE("type 5 copy without the confirmation echo");
        bus_.devices().clear();
        auto deviceSpec = specOf(kType5, 0x00);
        // Without a supply of its own the device needs the strong pull-up for its copy, so the
        // outcome depends on whether the library keeps the pull-up on.
        deviceSpec.busPowered = true;
        auto &device = addCurrent(deviceSpec);
        control_.flipByteBits(0, 0x01);  // the confirmation byte ends the copy command
        EXPECT_EQ(RavoWritePacket(handle_, state(), 0, data.data(), 5), RAVO_E_TRANSFER);
        // The device did start; the pull-up went off at once, long before its copy was done.
        EXPECT_EQ(memory(device, 0, 32), std::vector<uint8_t>(32, 0x00));
    }
}

}  // namespace
}  // namespace nettest
