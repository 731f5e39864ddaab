// What the server holds for a client is bounded: echoes never read, requests
// queued behind a long read and a read's wait; a client past a bound is
// dropped and named. The queue of requests is worked off in linear time.
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>

#include "protocol_client.h"
#include "sim/client_queues.h"
#include "sim/server.h"
#include "stub_device.h"

namespace trelsim {
namespace {

using test::ProtocolClient;
using test::StubDevice;
namespace proto = protocol;

class ClientBoundsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        BusDescription description;
        description.devices.push_back(DeviceDescription{});
        server_ = std::make_unique<Server>(description, [](const DeviceSpec &) { return std::make_unique<StubDevice>(); });
        server_->setNotice([this](const std::string &notice) {
            std::lock_guard<std::mutex> lock(noticesMutex_);
            notices_.push_back(notice);
        });
        server_->listen(path_);
        server_->start();
    }
    void TearDown() override { server_->stop(); }

    std::vector<std::string> notices() {
        std::lock_guard<std::mutex> lock(noticesMutex_);
        return notices_;
    }
    // The one notice, which names this process as the client.
    void ExpectDroppedFor(const std::string &reason) {
        const std::vector<std::string> told = notices();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("dropped the client (process " + std::to_string(::getpid()) + ")"), std::string::npos)
            << told[0];
        EXPECT_NE(told[0].find(reason), std::string::npos) << told[0];
    }

    const std::string path_ = test::TemporarySocketPath("bounds");
    std::unique_ptr<Server> server_;
    std::mutex noticesMutex_;
    std::vector<std::string> notices_;
};

// Writes whose echoes are never read: the client is dropped once it leaves
// more than the bound unread, not after gigabytes.
TEST_F(ClientBoundsTest, EchoesNeverReadAreBounded) {
    ProtocolClient client(path_);
    ASSERT_EQ(client.hello().status, proto::kStatusDone);
    ASSERT_EQ(client.setLine(115200), proto::kStatusDone);
    const std::vector<uint8_t> slots(proto::kMaxPayload, 0xFF);
    std::size_t written = 0;
    while (written < 16 * kMaxUnreadEchoes && client.write(slots) == proto::kStatusDone) written += slots.size();
    EXPECT_LE(written, kMaxUnreadEchoes);
    ExpectDroppedFor("echo characters unread");
    ProtocolClient next(path_);
    EXPECT_EQ(next.hello().status, proto::kStatusDone) << "the port is free for the next client";
}

// Requests sent while the server waits out a long read pile up only to the
// bound; the client is then dropped.
TEST_F(ClientBoundsTest, RequestsQueuedBehindALongReadAreBounded) {
    ProtocolClient client(path_);
    ASSERT_EQ(client.hello().status, proto::kStatusDone);
    // A read of one echo that waits the longest a read may, then writes behind it.
    const std::vector<uint8_t> longRead = {static_cast<uint8_t>(proto::Op::Read), 0, 6, 0, 1, 0, 0x60, 0xEA, 0, 0};
    std::vector<uint8_t> write(4 + 1024, 0xFF);
    write[0] = static_cast<uint8_t>(proto::Op::Write);
    write[1] = 0;
    proto::PutU16(&write[2], 1024);
    ASSERT_FALSE(client.flood(longRead, std::chrono::milliseconds(1)) && client.flood(write, std::chrono::seconds(20)))
        << "the server kept taking requests";
    ExpectDroppedFor("bytes of requests ahead of their answers");
}

struct ReadWaitCase {
    uint32_t waitMs;
    uint8_t status;
};

// A read may wait a minute at most; a longer wait is a bad request, which
// leaves the connection open. (A read of nothing is answered at once.)
TEST_F(ClientBoundsTest, ReadWaitsAMinuteAtMost) {
    const ReadWaitCase cases[] = {
        {0, proto::kStatusDone},
        {proto::kMaxReadWaitMs, proto::kStatusDone},
        {proto::kMaxReadWaitMs + 1, proto::kStatusBadRequest},
        {0xFFFFFFFF, proto::kStatusBadRequest},
    };
    ProtocolClient client(path_);
    ASSERT_EQ(client.hello().status, proto::kStatusDone);
    for (const ReadWaitCase &c : cases) {
        std::vector<uint8_t> read(6, 0);
        proto::PutU32(read.data() + 2, c.waitMs);
        EXPECT_EQ(client.request(proto::Op::Read, read).status, c.status) << c.waitMs;
    }
    EXPECT_EQ(client.hello().status, proto::kStatusDone);
    EXPECT_TRUE(notices().empty());
}

// The queue moves no more bytes to stay compact than go through it, however
// it is worked off: requests taken one at a time from a long queue cost
// each what it holds, not what is queued behind it.
TEST(ByteQueueTest, ConsumingMovesNoMoreThanPassesThrough) {
    for (const std::size_t frame : {std::size_t{4}, std::size_t{10}, std::size_t{4100}}) {
        ByteQueue queue;
        const std::vector<uint8_t> bytes(frame, 0xAB);
        uint64_t passed = 0;
        for (int round = 0; round < 50; ++round) {
            for (int i = 0; i < 200; ++i) queue.append(bytes.data(), bytes.size());
            while (queue.size() >= 3 * frame) {
                queue.consume(frame);
                passed += frame;
            }
        }
        EXPECT_LE(queue.bytesMoved(), passed) << "frames of " << frame;
        EXPECT_EQ(queue.size(), 2 * frame);
        EXPECT_EQ(queue.data()[0], 0xAB);
    }
}

}  // namespace
}  // namespace trelsim
