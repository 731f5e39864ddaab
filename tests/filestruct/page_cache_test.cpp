// The page cache seen from the bus: repeated reads within 8 seconds and
// reads of what was just written cost no bus traffic.
#include <gtest/gtest.h>

#include "tests/support/virtual_device.h"

namespace filestruct_test {
namespace {

TEST(PageCache, RepeatedListingAndReadOfWrittenPagesCostNoTraffic) {
    VirtualDevice device(DeviceOf(0x0A));  // 64 pages: root and bitmap file
    ASSERT_EQ(RavoFormat(device.session(), device.state()), 1);
    ASSERT_EQ(WriteNewFile(device, "ONE ", 1, Pattern(50)), 50);
    const std::vector<std::string> first = Listing(device);

    device.resetLineCount();
    EXPECT_EQ(Listing(device), first);
    EXPECT_EQ(device.lineCharacters(), 0u);

    // The write stored the pages it wrote: the new listing and the new
    // file's content come from the cache.
    ASSERT_EQ(WriteNewFile(device, "TWO ", 1, Pattern(40, 10)), 40);
    device.resetLineCount();
    EXPECT_EQ(Listing(device), (std::vector<std::string>{"ONE .1", "TWO .1"}));
    EXPECT_EQ(ReadWholeFile(device, "TWO ", 1).content, Pattern(40, 10));
    EXPECT_EQ(device.lineCharacters(), 0u);
}

}  // namespace
}  // namespace filestruct_test
