// The virtual port served on a socket, through the protocol client.
#include "sim/server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "protocol_client.h"
#include "stub_device.h"

namespace trelsim {
namespace {

using test::ProtocolClient;
using test::StubDevice;
namespace proto = protocol;

// The process id keeps test processes running side by side apart, and the counter keeps the
// servers of one process apart.
std::string TemporarySocketPath() {
    static int serial = 0;
    return "/tmp/trelsim-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".sock";
}

// A server on a temporary socket with one stub device that answers resets.
class ServerFixture : public ::testing::Test {
  protected:
    void SetUp() override { startServer(AdapterModel::Passive); }

    void startServer(AdapterModel model) {
        BusDescription description;
        description.adapter = model;
        description.devices.push_back(DeviceDescription{});
        // The factory hands the stub over to its caller and keeps a raw pointer to it, so device
        // may be used only while the stub is alive. A further startServer() call replaces the
        // server, the pointer and the path.
        server = std::make_unique<Server>(description, [this](const DeviceSpec &) {
            auto stub = std::make_unique<StubDevice>();
            device = stub.get();
            return stub;
        });
        path = TemporarySocketPath();
        server->listen(path);
        server->start();
    }

    void TearDown() override { server->stop(); }

    // The counter is read inside withDevices() and not directly, because the started server may be
    // working with the stub. The number is copied out, so nothing refers to the stub afterwards.
    int deviceResets() {
        int resets = 0;
        server->withDevices([&](const auto &) { resets = device->resets; });
        return resets;
    }

    std::unique_ptr<Server> server;
    StubDevice *device = nullptr;
    std::string path;
};

// A reset is the character 0xF0 at 9600 baud, and the echo 0xE0 shows the device's presence. At
// 115200 baud each character is one slot, so the answers 0 and 1 turn two 0xFF into 0xF8 and 0xFF.
TEST_F(ServerFixture, ResetRoundTripAndStatistics) {
    ProtocolClient client(path);
    ASSERT_EQ(client.hello().status, proto::kStatusDone);
    ASSERT_EQ(client.setLine(9600), proto::kStatusDone);
    EXPECT_EQ(client.exchange({0xF0}), std::vector<uint8_t>{0xE0});
    ASSERT_EQ(client.setLine(115200), proto::kStatusDone);
    server->withDevices([&](const auto &) { device->answers = {0, 1}; });
    EXPECT_EQ(client.exchange({0xFF, 0xFF}), (std::vector<uint8_t>{0xF8, 0xFF}));

    // One reset character and two slot characters make 3, sent in two exchanges. At 10 bits a
    // character the line time is 1041666 ns at 9600 baud plus 173611 ns at 115200, each cut to
    // whole nanoseconds before they are added: 1215277.
    const proto::Stats stats = client.stats();
    EXPECT_EQ(stats.characters, 3u);
    EXPECT_EQ(stats.writes, 2u);
    EXPECT_EQ(stats.reads, 2u);
    EXPECT_EQ(stats.roundTrips, 2u);
    EXPECT_EQ(stats.resets, 1u);
    EXPECT_EQ(stats.lineTimeNs, 10ull * 1000000000 / 9600 + 20ull * 1000000000 / 115200);

    EXPECT_EQ(client.request(proto::Op::ResetStats).status, proto::kStatusDone);
    EXPECT_EQ(client.stats().characters, 0u);
}

TEST_F(ServerFixture, ReadReturnsWhatArrivedWhenTheTimeOutRunsOut) {
    ProtocolClient client(path);
    client.setLine(115200);
    client.write({0xFF, 0xFF});
    // Five characters are asked for but two were echoed, so the time-out ends the read. It takes
    // both, which leaves nothing for the next read.
    EXPECT_EQ(client.read(5, 20).size(), 2u);
    EXPECT_TRUE(client.read(1, 0).empty());
}

TEST_F(ServerFixture, WaitingAndPurge) {
    ProtocolClient client(path);
    client.setLine(115200);
    client.write({0xFF, 0xFF, 0xFF});
    const std::vector<uint8_t> waiting = client.request(proto::Op::Waiting).payload;
    // An assertion, since GetU32 would read past the end of a shorter payload.
    ASSERT_EQ(waiting.size(), 4u);
    EXPECT_EQ(proto::GetU32(waiting.data()), 3u);
    client.request(proto::Op::Purge);
    EXPECT_EQ(proto::GetU32(client.request(proto::Op::Waiting).payload.data()), 0u);
}

TEST_F(ServerFixture, OneClientAtATime) {
    // Held by pointer so that the connection can be closed in the middle of the test while the
    // others stay in scope.
    auto first = std::make_unique<ProtocolClient>(path);
    ASSERT_EQ(first->hello().status, proto::kStatusDone);
    ProtocolClient second(path);
    EXPECT_EQ(second.hello().status, proto::kStatusBusy);
    EXPECT_EQ(second.hello().status, 0xFF) << "the refused connection is closed";
    EXPECT_EQ(first->exchange({0xFF}).size(), 1u);
    first.reset();
    ProtocolClient third(path);
    EXPECT_EQ(third.hello().status, proto::kStatusDone);
}

TEST_F(ServerFixture, ClosingMidTransferReleasesTheLine) {
    {
        // The inner scope closes the connection while the modem lines are dropped and the break is
        // still on, without a request that restores either.
        ProtocolClient client(path);
        client.setLine(115200);
        client.setModem(false, false);
        client.setBreak(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The next client finds the lines asserted and the break released; the
    // released break reset the device.
    ProtocolClient next(path);
    ASSERT_EQ(next.hello().status, proto::kStatusDone);
    EXPECT_EQ(deviceResets(), 1);
    next.setLine(115200);
    // With no answers queued the stub answers 1, so 0xFF comes back unchanged once the line is
    // idle and powered again.
    EXPECT_EQ(next.exchange({0xFF}), std::vector<uint8_t>{0xFF});
}

TEST_F(ServerFixture, BreakResetOverTheSocket) {
    ProtocolClient client(path);
    client.setLine(115200);
    // Empties the input first, so that the two characters counted below come from the break alone.
    client.request(proto::Op::Purge);
    client.setBreak(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    client.setBreak(false);
    EXPECT_EQ(client.read(2, 20).size(), 2u);
    EXPECT_EQ(deviceResets(), 1);
}

TEST_F(ServerFixture, MalformedRequestsAreRefused) {
    ProtocolClient client(path);
    EXPECT_EQ(client.request(proto::Op::Read, {1}).status, proto::kStatusBadRequest);
    EXPECT_EQ(client.request(static_cast<proto::Op>(99)).status, proto::kStatusBadRequest);
    EXPECT_EQ(client.request(proto::Op::SetModem, {1, 2}).status, proto::kStatusBadRequest);
    // The length is right and the content is not: byte 4 asks for 7 data bits, so the answer is a
    // bad line and not a bad request.
    std::vector<uint8_t> sevenBits(7);
    proto::PutU32(sevenBits.data(), 115200);
    sevenBits[4] = 7;
    sevenBits[6] = 1;
    EXPECT_EQ(client.request(proto::Op::SetLine, sevenBits).status, proto::kStatusBadLine);
    EXPECT_EQ(client.hello().status, proto::kStatusDone) << "the connection stays usable";
}

TEST_F(ServerFixture, InjectedFaultReachesTheClient) {
    ProtocolClient client(path);
    client.setLine(115200);
    // One of the three echoes is lost and never follows later, so the exchange has to end with the
    // two that came.
    server->injectEchoFault({EchoFaultKind::Drop, 1, 0, 1});
    EXPECT_EQ(client.exchange({0xFF, 0xFF, 0xFF}, 10).size(), 2u);
}

// Behind a converter's latency an echo is readable no sooner than the latency
// after its write, in either mode, and the line statistics stay as they were.
class LatencyTest : public ::testing::TestWithParam<bool> {};

TEST_P(LatencyTest, EchoesArriveNoSoonerThanTheLatency) {
    constexpr double kLatencyMs = 20.0, kJitterMs = 5.0;
    BusDescription description;
    // A base of 20 ms, a jitter of up to 5 ms on top of it, and the seed 3.
    description.latency = ConverterLatency{kLatencyMs, kJitterMs, 3};
    Server server(description);
    server.setRealtime(GetParam());
    const std::string path = TemporarySocketPath();
    server.listen(path);
    server.start();
    ProtocolClient client(path);
    client.setLine(115200);
    for (int i = 0; i < 3; ++i) {
        // Taken before the write, so the measured time covers the whole delay. Only the lower
        // bound is checked, because scheduling can lengthen it at will.
        const auto written = std::chrono::steady_clock::now();
        ASSERT_EQ(client.write({0xFF, 0xFF}), proto::kStatusDone);
        EXPECT_EQ(proto::GetU32(client.request(proto::Op::Waiting).payload.data()), 0u);
        EXPECT_EQ(client.read(2, 1000).size(), 2u);
        const double elapsedMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - written).count();
        EXPECT_GE(elapsedMs, kLatencyMs);
    }
    // Three rounds of two characters are 60 bits, or 520833 ns at 115200 baud. The waits of 20 ms
    // and more are not part of it, and the Waiting requests are not counted as round trips.
    const proto::Stats stats = client.stats();
    EXPECT_EQ(stats.characters, 6u);
    EXPECT_EQ(stats.roundTrips, 3u);
    EXPECT_EQ(stats.lineTimeNs, 60ull * 1000000000 / 115200);
    server.stop();
}

INSTANTIATE_TEST_SUITE_P(FastAndRealtime, LatencyTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Realtime" : "Fast"; });

// Two models with the same seed must give the same 100 delays, each from 2 ms up to but not
// including 3 ms.
TEST(LatencyModelTest, SeededJitterStaysInItsRangeAndRepeats) {
    const ConverterLatency latency{2.0, 1.0, 11};
    LatencyModel first(latency), second(latency);
    bool varies = false;
    std::chrono::nanoseconds previous{};
    for (int i = 0; i < 100; ++i) {
        const std::chrono::nanoseconds delay = first.next();
        EXPECT_EQ(delay, second.next());
        EXPECT_GE(delay, std::chrono::milliseconds(2));
        EXPECT_LT(delay, std::chrono::milliseconds(3));
        // The first round is left out because previous is still zero then, and any delay would
        // pass for a change.
        varies = varies || (i > 0 && delay != previous);
        previous = delay;
    }
    EXPECT_TRUE(varies);
    EXPECT_EQ(LatencyModel(ConverterLatency{1.0, 0.0, 1}).next(), std::chrono::milliseconds(1));
}

// Builds its own server because the fixture starts a passive adapter. DSR is on before any
// setModem() call and drops when the second argument, RTS, is false, although the first stays
// true.
TEST(ServerModemTest, DsrOfThePoweredAdapterFollowsRts) {
    BusDescription description;
    description.adapter = AdapterModel::Powered;
    Server server(description, [](const DeviceSpec &) { return std::make_unique<StubDevice>(); });
    const std::string path = TemporarySocketPath();
    server.listen(path);
    server.start();
    ProtocolClient client(path);
    EXPECT_TRUE(client.dsr());
    client.setModem(true, false);
    EXPECT_FALSE(client.dsr());
}

}  // namespace
}  // namespace trelsim
