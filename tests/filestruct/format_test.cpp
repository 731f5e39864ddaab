// RavoFormat: the exact bytes an empty structure leaves in device memory.
#include <gtest/gtest.h>

#include "sim/device_spec.h"
#include "tests/common/bytes.h"
#include "tests/support/virtual_device.h"

namespace filestruct_test {
namespace {

Bytes Zeros(int count) { return Bytes(static_cast<size_t>(count), 0); }
using testcommon::Joined;
// Root header AA 00, then the bitmap in bytes 3-6 (flag 0x80 in byte 2) or
// bytes 5 and 6 naming the bitmap file; the continuation 0 ends the packet.
const Bytes kHeaderBitmapRoot{0xAA, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00};

struct FormatCase {
    const char *label;
    uint8_t family;
    std::vector<std::pair<uint8_t, Bytes>> packets;  // every other page stays erased
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, LeavesTheEmptyStructureOfItsSize) {
    const FormatCase &c = GetParam();
    VirtualDevice device(DeviceOf(c.family));
    ASSERT_EQ(RavoFormat(device.session(), device.state()), 1);
    const int pages = static_cast<int>(trelsim::DataMemorySize(c.family) / kPageSize);
    EXPECT_EQ(device.memory(), MemoryWithPackets(pages, c.packets));
    EXPECT_EQ(Listing(device), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    EachSize, FormatTest,
    ::testing::Values(
        FormatCase{"Nvram4Pages", 0x08, {{0, kHeaderBitmapRoot}}},
        FormatCase{"Nvram16Pages", 0x06, {{0, kHeaderBitmapRoot}}},
        FormatCase{"SinglePage", 0x14, {{0, kHeaderBitmapRoot}}},
        FormatCase{"Counter16Pages", 0x1A, {{0, kHeaderBitmapRoot}}},
        FormatCase{"Eeprom16Pages", 0x23, {{0, kHeaderBitmapRoot}}},
        FormatCase{"CheckedEeprom16Pages", 0x21, {{0, kHeaderBitmapRoot}}},
        // 64 pages: 8 bitmap bytes in page 1 (pages 0 and 1 used), link 0.
        FormatCase{"Nvram64Pages",
                   0x0A,
                   {{0, {0xAA, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00}}, {1, Joined({{0x03}, Zeros(7), {0x00}})}}},
        // 256 pages: 28 bitmap bytes and link 2 in page 1 (pages 0 to 2
        // used), the last 4 bytes and link 0 in page 2.
        FormatCase{"Nvram256Pages",
                   0x0C,
                   {{0, {0xAA, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00}},
                    {1, Joined({{0x07}, Zeros(27), {0x02}})},
                    {2, Zeros(5)}}}),
    [](const auto &info) { return std::string(info.param.label); });

}  // namespace
}  // namespace filestruct_test
