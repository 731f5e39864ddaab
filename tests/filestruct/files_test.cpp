// Files on every memory type the structure serves: write, read back, list
// and delete across the page boundaries of the chain format (28 content
// bytes and a continuation byte per page), the space check, and the exact
// pages a small file occupies.
#include <gtest/gtest.h>

#include "sim/device_spec.h"
#include "tests/support/virtual_device.h"

namespace filestruct_test {
namespace {

struct DeviceCase {
    const char *label;
    uint8_t family;
    // One bitmap page covers 224 pages, so 64 pages need the root plus 1 and 256 pages the root
    // plus 2, giving 3.
    int pagesUsedByFormat;  // root, and the bitmap file of larger devices
};

class FilesTest : public ::testing::TestWithParam<DeviceCase> {
  protected:
    // Each free page carries 28 content bytes. With 4 pages, one of them the root, that is 3 * 28
    // = 84; with 256 pages, three of them used, 253 * 28 = 7084.
    static int FreeBytesAfterFormat(const DeviceCase &c) {
        return (static_cast<int>(trelsim::DataMemorySize(c.family)) / kPageSize - c.pagesUsedByFormat) * 28;
    }
};

TEST_P(FilesTest, WriteReadListDeleteAcrossPageBoundaries) {
    const DeviceCase &c = GetParam();
    VirtualDevice device(DeviceOf(c.family));
    ASSERT_EQ(RavoFormat(device.session(), device.state()), 1);
    const int free = FreeBytesAfterFormat(c);
    const Bytes formatted = device.memory();

    // The lengths sit on both sides of each page boundary: 28 fits one page and 29 needs two, 56
    // fits two and 57 needs three. Length 0 covers the file without content.
    for (int length : {0, 1, 28, 29, 56, 57}) {
        SCOPED_TRACE("length " + std::to_string(length));
        // Lets a smaller device be added to the list. The smallest one there now has 84 free
        // bytes, so no length is skipped today.
        if (length > free) continue;
        // The second argument changes with the length, so bytes left over from the previous
        // round's file are not mistaken for this one's.
        const Bytes content = Pattern(length, static_cast<uint8_t>(length + 1));
        // Starts at a value that no check expects, so a call that leaves it unset fails the
        // comparison.
        int16_t maxSize = -1;
        ASSERT_EQ(WriteNewFile(device, "FILE", 7, content, &maxSize), length);
        EXPECT_EQ(maxSize, free - 28) << "free bytes less one page for a directory packet";

        FileEntry listed{};
        ASSERT_EQ(RavoFirstFile(device.session(), device.state(), &listed), RAVO_FILE_DELIVERED);
        EXPECT_EQ(NameOf(listed), "FILE.7");
        // Rounds up: 28 gives 55 / 28 = 1 and 29 gives 56 / 28 = 2. Length 0 would give 0, but an
        // empty file still owns a page.
        EXPECT_EQ(listed.pageCount, length == 0 ? 1 : (length + 27) / 28);
        EXPECT_EQ(RavoNextFile(device.session(), device.state(), &listed), 0);

        const ReadResult read = ReadWholeFile(device, "FILE", 7);
        EXPECT_EQ(read.code, length);
        EXPECT_EQ(read.content, content);

        FileEntry entry = Entry("FILE", 7);
        ASSERT_EQ(RavoDeleteFile(device.session(), device.state(), &entry), 1);
        // Listing reports a failure as an extra last element, so an empty result also means that
        // no error occurred.
        EXPECT_EQ(Listing(device), std::vector<std::string>{});
    }
    // Every page came back: the next file sees the whole free space again.
    int16_t maxSize = -1;
    FileEntry entry = Entry("LAST", 1);
    const int32_t h = RavoCreateFile(device.session(), device.state(), &maxSize, &entry);
    ASSERT_GE(h, 0);
    // A page lost in any of the rounds above would lower this by 28.
    EXPECT_EQ(maxSize, free - 28);
    EXPECT_EQ(RavoCloseFile(device.session(), device.state(), static_cast<int16_t>(h)), 1);
    EXPECT_EQ(device.memory().size(), formatted.size());
}

TEST_P(FilesTest, SpaceCheckRefusesOneByteMoreThanTheFreePages) {
    const DeviceCase &c = GetParam();
    VirtualDevice device(DeviceOf(c.family));
    ASSERT_EQ(RavoFormat(device.session(), device.state()), 1);
    const int free = FreeBytesAfterFormat(c);
    EXPECT_EQ(WriteNewFile(device, "BIG ", 1, Pattern(free + 1)), RAVO_E_REDIRECTED);
    // The refused file must not leave an entry behind, or the same name could not be written as
    // new in the next step.
    EXPECT_EQ(Listing(device), std::vector<std::string>{});
    // All free bytes fit although the reported maximum is 28 lower: the root still has room for
    // the entry, so no page goes to a directory packet.
    ASSERT_EQ(WriteNewFile(device, "BIG ", 1, Pattern(free)), free);
    int16_t maxSize = -1;
    EXPECT_EQ(WriteNewFile(device, "MORE", 1, Pattern(1), &maxSize), RAVO_E_REDIRECTED);
    // No page is free, and holding back one more for the directory would give -28; the reported
    // size stops at 0.
    EXPECT_EQ(maxSize, 0);
    // Read back last, to show that the refused file did not overwrite pages of the full device.
    EXPECT_EQ(ReadWholeFile(device, "BIG ", 1).content, Pattern(free));
}

INSTANTIATE_TEST_SUITE_P(EachMemoryType, FilesTest,
                         ::testing::Values(DeviceCase{"Nvram4Pages", 0x08, 1}, DeviceCase{"Nvram16Pages", 0x06, 1},
                                           DeviceCase{"Nvram64Pages", 0x0A, 2}, DeviceCase{"Nvram256Pages", 0x0C, 3},
                                           DeviceCase{"Counter16Pages", 0x1A, 1},
                                           DeviceCase{"Eeprom16Pages", 0x23, 1},
                                           DeviceCase{"CheckedEeprom16Pages", 0x21, 1}),
                         [](const auto &info) { return std::string(info.param.label); });

// A 60-byte file on a 16-page device takes pages 1, 2, 3 (28 + 28 + 4
// bytes, links 2, 3, 0); the root gains its entry and the bitmap byte 0x0F.
TEST(FileLayout, SixtyBytesOnSixteenPages) {
    VirtualDevice device(DeviceOf(0x06));
    ASSERT_EQ(RavoFormat(device.session(), device.state()), 1);
    const Bytes content = Pattern(60);
    int16_t maxSize = -1;
    ASSERT_EQ(WriteNewFile(device, "DATA", 1, content, &maxSize), 60);
    // 16 pages less the root leave 15 * 28 = 420 bytes; one page held back for a directory packet
    // gives 392.
    EXPECT_EQ(maxSize, 392);

    // Builds one page's data: count content bytes starting at from, then the link to the next
    // page, or 0 at the end of the chain.
    auto part = [&](int from, int count, uint8_t link) {
        Bytes data(content.begin() + from, content.begin() + from + count);
        data.push_back(link);
        return data;
    };
    // 0x0F marks pages 0 to 3. The entry reads extension 1, start page 1, three pages, and the
    // final 0 says that no directory page follows.
    const Bytes root{0xAA, 0x00, 0x80, 0x0F, 0x00, 0x00, 0x00, 'D', 'A', 'T', 'A', 1, 1, 3, 0x00};
    // Compares the whole memory, so a stray write to a page the file does not own fails too.
    EXPECT_EQ(device.memory(),
              MemoryWithPackets(16, {{0, root}, {1, part(0, 28, 2)}, {2, part(28, 28, 3)}, {3, part(56, 4, 0)}}));

    // An empty file is one packet holding only the link 0, page count 1.
    ASSERT_EQ(WriteNewFile(device, "NONE", 2, {}), 0);
    // Page 4 is the first one after DATA. The packet is 4 bytes: length, the link 0 and two check
    // bytes.
    const Bytes page4 = device.page(4);
    EXPECT_EQ(Bytes(page4.begin(), page4.begin() + 4), PacketBytes(4, {0x00}));
    const Bytes page0 = device.page(0);
    // The second entry starts at byte 15 of the page: 1 length byte, 7 header bytes and 7 bytes
    // for DATA come before it.
    EXPECT_EQ(Bytes(page0.begin() + 15, page0.begin() + 22), (Bytes{'N', 'O', 'N', 'E', 2, 4, 1}));
}

// Counter files: only in the top quarter of a type 6 device, one page each,
// with the page's counter delivered after the content.
TEST(CounterFiles, TopPagesAndCounterBytesAfterTheContent) {
    trelsim::DeviceSpec deviceSpec = DeviceOf(0x1A);
    // Page 12 is the first of the top quarter, pages 12 to 15. Four different bytes in the counter
    // make their order visible in the checks below.
    deviceSpec.counters[12] = 0x01020304;
    VirtualDevice device(deviceSpec);
    ASSERT_EQ(RavoFormat(device.session(), device.state()), 1);

    FileEntry first = Entry("CNT1", 101);
    FileEntry second = Entry("CNT2", 101);
    int16_t maxSize = -1;
    const int32_t h1 = RavoCreateFile(device.session(), device.state(), &maxSize, &first);
    ASSERT_GE(h1, 0);
    // A counter file cannot grow past its one page, so the maximum is 28 however much of the
    // device is free.
    EXPECT_EQ(maxSize, 28);
    EXPECT_EQ(first.startPage, 12);
    // Creation hands the counter back in the entry's bitmap field, lowest byte first, followed by
    // four zero bytes.
    EXPECT_EQ(Bytes(first.bitmap, first.bitmap + 8), (Bytes{0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0}));
    // The first file is still open and unwritten here, so its page has to be kept from the second
    // by something other than finished content.
    const int32_t h2 = RavoCreateFile(device.session(), device.state(), &maxSize, &second);
    ASSERT_GE(h2, 0);
    EXPECT_EQ(second.startPage, 13) << "the page of the counter file being created is taken";
    EXPECT_EQ(RavoCloseFile(device.session(), device.state(), static_cast<int16_t>(h2)), 1);

    // 29 bytes would need a second page. The refusal leaves the handle usable, as the next write
    // goes through it.
    EXPECT_EQ(RavoWriteFile(device.session(), device.state(), static_cast<int16_t>(h1), Pattern(29).data(), 29),
              RAVO_E_REDIRECTED);
    ASSERT_EQ(RavoWriteFile(device.session(), device.state(), static_cast<int16_t>(h1), Pattern(10).data(), 10), 10);
    Bytes packetData = Pattern(10);
    packetData.push_back(0);
    const Bytes page12 = device.page(12);
    // 10 content bytes and the link 0 make 11 bytes of data, so the packet is 1 + 11 + 2 = 14
    // bytes long.
    EXPECT_EQ(Bytes(page12.begin(), page12.begin() + 14), PacketBytes(12, packetData));

    // The buffer needs room for the 10 content bytes and the 8 counter bytes; 17 is one short of
    // 18.
    const ReadResult tooShort = ReadWholeFile(device, "CNT1", 101, 17);
    EXPECT_EQ(tooShort.code, RAVO_E_TRANSFER);
    FileEntry entry = Entry("CNT1", 101);
    const int32_t h = RavoOpenFile(device.session(), device.state(), &entry);
    ASSERT_GE(h, 0);
    uint8_t out[18] = {0};
    // The result counts only the content, 10, although 18 bytes are written to the buffer. A
    // caller that sizes its buffer by the result alone would make it 8 bytes too small.
    ASSERT_EQ(RavoReadFile(device.session(), device.state(), static_cast<int16_t>(h), out, 18), 10);
    EXPECT_EQ(Bytes(out, out + 10), Pattern(10));
    // The copy that wrote the page counted once more.
    EXPECT_EQ(Bytes(out + 10, out + 18), (Bytes{0x05, 0x03, 0x02, 0x01, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace filestruct_test
