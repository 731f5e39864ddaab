// Blocks sent as slots in chunks, the shrinking chunk size, and lengths at
// and beyond the limits.
#include <cstring>

#include "driver_fixture.h"
#include "ravoser/bus/port_chunks.h"

using namespace ravo::ser;

namespace {

// Sizes of the writes the block made, in characters.
std::vector<size_t> WriteSizes(const fake::Port &p) {
    std::vector<size_t> sizes;
    for (const fake::Write &w : p.writes) sizes.push_back(w.bytes.size());
    return sizes;
}

}  // namespace

TEST_F(DriverTest, BlockReplacesEachByteWithTheByteRead) {
    const int32_t session = StartSetUp();
    // A device drives 0x00 in the second byte's read slots.
    uint8_t block[3] = {0x0F, 0xFF, 0xFF};
    port().deviceBits = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(BlockStream(session, block, 3), 3);
    EXPECT_EQ(block[0], 0x0F);
    EXPECT_EQ(block[1], 0x00);
    EXPECT_EQ(block[2], 0xFF);
    // Eight characters per byte, bit 0 first: 0x0F is four 1 slots then four 0 slots.
    const std::vector<uint8_t> expected = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
    const std::vector<uint8_t> sent = fake::WrittenAt(port(), 115200);
    ASSERT_EQ(sent.size(), 24u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sent.begin()));
}

TEST_F(DriverTest, BlocksOfEveryLengthGoInChunksOf256Characters) {
    const int32_t session = StartSetUp();
    struct Case {
        int16_t length;
        std::vector<size_t> writes;
    };
    const Case cases[] = {
        {1, {8}}, {32, {256}}, {33, {256, 8}}, {100, {256, 256, 256, 32}}, {1024, std::vector<size_t>(32, 256)},
    };
    for (const Case &c : cases) {
        port().writes.clear();
        std::vector<uint8_t> block(c.length, 0xFF);
        EXPECT_EQ(BlockStream(session, block.data(), c.length), c.length);
        EXPECT_EQ(WriteSizes(port()), c.writes) << c.length;
        EXPECT_EQ(block, std::vector<uint8_t>(c.length, 0xFF));
    }
}

TEST_F(DriverTest, BlockLengthLimits) {
    const int32_t session = StartSetUp();
    uint8_t block[4] = {1, 2, 3, 4};
    EXPECT_EQ(BlockStream(session, block, 1025), RAVO_E_BLOCK);
    EXPECT_EQ(BlockStream(session + 0x100, block, 1025), RAVO_E_BLOCK) << "checked before the session";
    for (int16_t length : {0, -1, -32768}) {
        EXPECT_EQ(BlockStream(session, block, length), length);
    }
    EXPECT_TRUE(port().writes.empty());
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(BlockStream(session + 0x100, block, 0), RAVO_E_SESSION);
}

TEST_F(DriverTest, FailedChunkHalvesTheChunkDownTo8) {
    const int32_t session = StartSetUp();
    const int16_t sizes[] = {128, 64, 32, 16, 8, 8};
    for (int16_t expected : sizes) {
        std::vector<uint8_t> block(64, 0xFF);
        port().failWrites = 1;
        EXPECT_EQ(BlockStream(session, block.data(), 64), RAVO_E_SLOT);
        EXPECT_EQ(Settings().chunkSize.load(), expected);
    }
    port().writes.clear();
    uint8_t block[2] = {0xFF, 0xFF};
    EXPECT_EQ(BlockStream(session, block, 2), 2);
    EXPECT_EQ(WriteSizes(port()), (std::vector<size_t>{8, 8}));
}

TEST_F(DriverTest, ShortEchoKeepsCompletedChunksAndLeavesTheFailedOne) {
    const int32_t session = StartSetUp();
    std::vector<uint8_t> block(40, 0xFF);
    // The first chunk (32 bytes) completes with the devices driving 0x00;
    // the second chunk's echo comes back short.
    port().deviceBits = std::deque<int>(256, 0);
    port().readLimits = {256, 10, 0};
    EXPECT_EQ(BlockStream(session, block.data(), 40), RAVO_E_SLOT);
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 32), std::vector<uint8_t>(32, 0x00));
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 32, block.end()), std::vector<uint8_t>(8, 0xFF));
    EXPECT_EQ(Settings().chunkSize.load(), 32) << "half of the failed chunk's 64 characters";
}

TEST_F(DriverTest, LargestChunkFitsTheCharacterBuffer) {
    const int32_t session = StartSetUp();
    RavoLineRecord line{};
    std::memcpy(line.name, "SERPAS", 7);
    line.direction = 1;
    ASSERT_EQ(Line(session, &line), 1);
    line.direction = 0;
    line.chunkSize = 1020;  // not a multiple of 8: the last byte runs over by four
    ASSERT_EQ(Line(session, &line), 1);
    std::vector<uint8_t> block(1024, 0xFF);
    EXPECT_EQ(BlockStream(session, block.data(), 1024), 1024);
    EXPECT_EQ(WriteSizes(port()), (std::vector<size_t>{1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024}));
}

// With chunks fitted to the port (the fast driver), a port whose echoes lag
// as a converter's do takes whole blocks; a failure there halves the port's
// own chunk and leaves the module-wide size alone. Without the fitting the
// lag changes nothing.
TEST_F(DriverTest, PortBehindAConverterTakesWholeBlocks) {
    const int32_t session = StartSetUp();
    // The fake answers at once: each block starts from a lag set by hand.
    auto lagging = [] { BusStateOf(kPort).quickestLagUs = 2000; };
    std::vector<uint8_t> block(1024, 0xFF);
    lagging();
    EXPECT_EQ(BlockStream(session, block.data(), 1024), 1024);
    EXPECT_EQ(WriteSizes(port()), std::vector<size_t>(32, 256)) << "the serial driver keeps its chunk";

    FitChunksToPorts();
    port().writes.clear();
    lagging();
    EXPECT_EQ(BlockStream(session, block.data(), 1024), 1024);
    EXPECT_EQ(WriteSizes(port()), std::vector<size_t>{8192});

    port().failWrites = 1;
    lagging();
    EXPECT_EQ(BlockStream(session, block.data(), 1024), RAVO_E_SLOT);
    EXPECT_EQ(Settings().chunkSize.load(), 256);
    port().writes.clear();
    lagging();
    EXPECT_EQ(BlockStream(session, block.data(), 512), 512);
    EXPECT_EQ(WriteSizes(port()), (std::vector<size_t>{4096}));

    // Its echoes came at once: no converter after all.
    port().writes.clear();
    EXPECT_EQ(BlockStream(session, block.data(), 64), 64);
    EXPECT_EQ(WriteSizes(port()), (std::vector<size_t>{256, 256}));
}
