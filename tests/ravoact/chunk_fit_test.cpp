// Block writes fitted to the port: behind a converter's latency the fast
// driver sends a whole block in one exchange, and without one it keeps the
// chunk of 256 characters, as the serial driver always does.
#include <gtest/gtest.h>

#include <vector>

#include "port_bus.h"
#include "ravo_driver.h"

namespace acttest {
namespace {

constexpr int16_t kPort = 6;
constexpr int kBlockBytes = 100;  // 800 characters: four chunks of 256

// Round trips of one block of 0xFF after a single slot, which shows the
// driver how late the port's echoes come.
uint64_t BlockTrips(int16_t type, double latencyMs, int blockBytes = kBlockBytes) {
    trelsim::BusDescription description;
    trelsim::DeviceDescription device;
    device.deviceSpec.rom = MakeRom(0x01, 0x77);
    description.devices.push_back(device);
    description.latency = trelsim::ConverterLatency{latencyMs, 0.0, 1};
    PortBus bus(description, kPort, type);
    EXPECT_GT(bus.session(), 0);
    EXPECT_EQ(RavoTouchBit(bus.session(), 1), 1);
    std::vector<uint8_t> block(static_cast<size_t>(blockBytes), 0xFF);
    const uint64_t before = bus.stats().roundTrips;
    EXPECT_EQ(RavoBlockStream(bus.session(), block.data(), static_cast<int16_t>(blockBytes)), blockBytes);
    for (const uint8_t byte : block) EXPECT_EQ(byte, 0xFF);
    return bus.stats().roundTrips - before;
}

TEST(ChunkFitTest, BehindAConverterABlockTakesOneExchange) {
    EXPECT_EQ(BlockTrips(kFastType, 2.0), 1u);
    EXPECT_EQ(BlockTrips(kSerialType, 2.0), 4u);
    // The largest block, 8,192 characters: its echoes may take longer than
    // the virtual port's server waits for in one read.
    EXPECT_EQ(BlockTrips(kFastType, 2.0, RAVO_MAX_BLOCK_LENGTH), 1u);
}

TEST(ChunkFitTest, WithoutLatencyBlocksGoInChunksOf256Characters) {
    EXPECT_EQ(BlockTrips(kFastType, 0.0), 4u);
    EXPECT_EQ(BlockTrips(kSerialType, 0.0), 4u);
}

}  // namespace
}  // namespace acttest
