// Devices whose structure is damaged, built byte by byte: every operation
// ends with its result code, none hangs or writes outside the caller's buffer.
#include <gtest/gtest.h>

#include "tests/common/families.h"
#include "tests/support/virtual_device.h"

namespace filestruct_test {
namespace {

// The memory images below are built 16 pages long, so a family of another size would need other
// images and other page numbers.
constexpr uint8_t kFamily = testcommon::kNvram16;

// Seven header bytes, then the entries of 7 bytes, then the link. The bitmap bytes 0xFF 0xFF mark
// all 16 pages as used. Three entries give 7 + 21 + 1 = 29 bytes, the most a page's packet can
// hold.
Bytes Root(std::initializer_list<Bytes> entries, uint8_t link) {
    Bytes data{0xAA, 0x00, 0x80, 0xFF, 0xFF, 0x00, 0x00};
    for (const Bytes &entry : entries) data.insert(data.end(), entry.begin(), entry.end());
    data.push_back(link);
    return data;
}

// Content is always a full 28 bytes, so a reader has to follow any link other than 0.
Bytes Content(uint8_t link) {
    Bytes data = Pattern(28);
    data.push_back(link);
    return data;
}

// The last three bytes of an entry are extension, start page and page count: FILE.1 starts at page
// 1 and claims two pages, which the chains below fill with pages 1 and 2.
const Bytes kFile{'F', 'I', 'L', 'E', 1, 1, 2};
const Bytes kOther{'O', 'T', 'H', 'R', 1, 3, 1};

// Takes the image by value, so the shared constant stays intact for the other cases. The check
// code is not recomputed, which is what makes the packet invalid.
Bytes WithFlippedByte(Bytes memory, int offset) {
    memory[offset] ^= 0x01;
    return memory;
}

// A packet of 30 bytes with a valid check code, running into page 1.
Bytes LongRootPacket() {
    // Three entries already fill the 29 bytes; the extra 0 makes 30. With the length byte and two
    // check bytes the packet is 33 bytes, one more than a page holds, so only its length can be
    // the reason to refuse it.
    Bytes data = Root({kFile, kOther, kOther}, 0);
    data.push_back(0);
    Bytes memory(16 * kPageSize, 0xFF);
    const Bytes packet = PacketBytes(0, data);
    std::copy(packet.begin(), packet.end(), memory.begin());
    return memory;
}

enum class Operation { Open, List, Read, Delete };

struct DamageCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *label;
    Bytes memory;
    Operation operation;
    int32_t expected;
};

class DamagedDevice : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedDevice, EndsWithItsResultCode) {
    const DamageCase &c = GetParam();
    VirtualDevice device(DeviceOf(kFamily, c.memory));
    FileEntry entry = Entry("FILE", 1);
    switch (c.operation) {
        // Looks for a name that none of the images holds, so the lookup cannot stop at an early
        // match and has to follow the directory chain to its end or its damage.
        case Operation::Open: {
            FileEntry missing = Entry("MISS", 1);
            EXPECT_EQ(RavoOpenFile(device.session(), device.state(), &missing), c.expected);
            break;
        }
        case Operation::List: {
            const std::vector<std::string> listing = Listing(device);
            // back() on an empty vector is undefined, so the test must stop here if nothing was
            // listed.
            ASSERT_FALSE(listing.empty());
            EXPECT_EQ(listing.back(), "error " + std::to_string(c.expected));
            break;
        }
        case Operation::Read:
            EXPECT_EQ(ReadWholeFile(device, "FILE", 1).code, c.expected);
            break;
        case Operation::Delete:
            EXPECT_EQ(RavoDeleteFile(device.session(), device.state(), &entry), c.expected);
            break;
    }
}

// The root links to page 4, and page 4 links to itself. These constants use kFile and kOther, so
// they must stay below them: objects in one source file are initialised in the order of their
// definition.
const Bytes kRootCycle = MemoryWithPackets(16, {{0, Root({kFile, kOther, kOther}, 4)}, {4, {'X', 'X', 'X', 'X', 1, 3, 1, 4}}});
// The chain runs 1, 2, 1, 2 and so on, although the entry claims only two pages.
const Bytes kFileCycle = MemoryWithPackets(16, {{0, Root({kFile}, 0)}, {1, Content(2)}, {2, Content(1)}});
const Bytes kGoodRoot = MemoryWithPackets(16, {{0, Root({kFile}, 0)}, {1, Content(2)}, {2, Content(0)}});

// Offset 9 is the second letter of FILE in the root: one length byte, seven header bytes, then the
// name, so 'I' turns into 'H'. Offset kPageSize + 5 hits a content byte of page 1 and leaves the
// root valid.
INSTANTIATE_TEST_SUITE_P(
    ByteByByte, DamagedDevice,
    ::testing::Values(
        DamageCase{"DirectoryCycleOnLookup", kRootCycle, Operation::Open, RAVO_E_UNSUPPORTED},
        DamageCase{"DirectoryCycleOnListing", kRootCycle, Operation::List, RAVO_E_UNSUPPORTED},
        DamageCase{"FileCycleOnRead", kFileCycle, Operation::Read, RAVO_E_UNSUPPORTED},
        DamageCase{"FileCycleOnDelete", kFileCycle, Operation::Delete, RAVO_E_UNSUPPORTED},
        DamageCase{"BadCheckCode", WithFlippedByte(kGoodRoot, 9), Operation::Open, RAVO_E_UNSUPPORTED},
        DamageCase{"BadCheckCodeInAFilePage", WithFlippedByte(kGoodRoot, kPageSize + 5), Operation::Read,
                   RAVO_E_UNSUPPORTED},
        DamageCase{"PacketLongerThan29", LongRootPacket(), Operation::List, RAVO_E_UNSUPPORTED},
        DamageCase{"RootWithoutHeader", MemoryWithPackets(16, {{0, {0x55, 0x00, 0x80, 0x01, 0, 0, 0, 0}}}),
                   Operation::Open, RAVO_E_UNSUPPORTED},
        DamageCase{"InterruptedFormat", MemoryWithPackets(16, {{0, {}}}), Operation::List, RAVO_E_UNSUPPORTED},
        DamageCase{"NeverFormatted", Bytes(16 * kPageSize, 0xFF), Operation::Open, RAVO_E_UNSUPPORTED}),
    [](const auto &info) { return std::string(info.param.label); });

// A chain longer than the caller's buffer stops before the page that would
// overflow it; nothing lands beyond the given length.
TEST(DamagedDevice, FileLongerThanTheBufferStopsAtItsEnd) {
    VirtualDevice device(DeviceOf(kFamily, kFileCycle));
    FileEntry entry = Entry("FILE", 1);
    const int32_t h = RavoOpenFile(device.session(), device.state(), &entry);
    ASSERT_GE(h, 0);
    Bytes buffer(100, 0xEE);
    EXPECT_EQ(RavoReadFile(device.session(), device.state(), static_cast<int16_t>(h), buffer.data(), 60), RAVO_E_TRANSFER);
    // Two pages deliver 56 bytes and a third would make 84, more than the 60 allowed. The check
    // starts at 56, not 60, so not even part of the third page may be copied: 100 - 56 = 44 bytes
    // keep their fill.
    EXPECT_EQ(Bytes(buffer.begin() + 56, buffer.end()), Bytes(44, 0xEE));
}

}  // namespace
}  // namespace filestruct_test
