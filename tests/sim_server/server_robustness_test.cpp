// The virtual port under clients that misbehave or die, and beside other
// servers: it stays responsive, hands the port on, and keeps to its own socket.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "protocol_client.h"
#include "sim/server.h"
#include "stub_device.h"

namespace trelsim {
namespace {

using test::ProtocolClient;
using test::StubDevice;
namespace proto = protocol;
using Clock = std::chrono::steady_clock;

std::string TemporarySocketPath() {
    static int serial = 0;
    return "/tmp/trelsim-robust-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".sock";
}

std::unique_ptr<Server> MakeServer() {
    BusDescription description;
    description.devices.push_back(DeviceDescription{});
    return std::make_unique<Server>(description, [](const DeviceSpec &) { return std::make_unique<StubDevice>(); });
}

// A server serving on `path`.
std::unique_ptr<Server> ServeOn(const std::string &path) {
    auto server = MakeServer();
    server->listen(path);
    server->start();
    return server;
}

const std::vector<uint8_t> kGetStats = {static_cast<uint8_t>(proto::Op::GetStats), 0, 0, 0};
// A read of one echo that waits up to a minute for it.
const std::vector<uint8_t> kLongRead = {static_cast<uint8_t>(proto::Op::Read), 0, 6, 0, 1, 0, 0x60, 0xEA, 0, 0};

TEST(ServerRobustnessTest, ClientThatNeverReadsIsDroppedAndTheNextIsServed) {
    const std::string path = TemporarySocketPath();
    auto server = ServeOn(path);
    ProtocolClient greedy(path);
    ASSERT_EQ(greedy.hello().status, proto::kStatusDone);
    // Requests for statistics, the answers left unread, until the server
    // gives up on the client.
    EXPECT_FALSE(greedy.flood(kGetStats, std::chrono::seconds(10)));
    ProtocolClient next(path);
    EXPECT_EQ(next.hello().status, proto::kStatusDone);
    server->stop();
}

// A client killed while the server waits on its read, with more requests
// unread, leaves no trace of being connected: one connecting right after it
// is served, not refused.
TEST(ServerRobustnessTest, ClientConnectingRightAfterAKilledOneIsServed) {
    const std::string path = TemporarySocketPath();
    auto server = ServeOn(path);
    ProtocolClient killed(path);
    ASSERT_EQ(killed.hello().status, proto::kStatusDone);
    std::unique_ptr<ProtocolClient> next;
    // While the server waits, the first client's requests pile up and it
    // dies; the next one connects.
    server->withDevices([&](const auto &) {
        killed.flood(kLongRead, std::chrono::milliseconds(50));
        killed.close();
        next = std::make_unique<ProtocolClient>(path);
    });
    EXPECT_EQ(next->hello().status, proto::kStatusDone);
    server->stop();
}

TEST(ServerRobustnessTest, SocketIsOwnerOnlyWhateverTheUmask) {
    auto server = MakeServer();
    const std::string path = TemporarySocketPath();
    const mode_t mask = ::umask(0);
    server->listen(path);
    ::umask(mask);
    struct stat socket;
    ASSERT_EQ(::lstat(path.c_str(), &socket), 0);
    EXPECT_EQ(socket.st_mode & 077, 0u) << std::oct << socket.st_mode;
    server->stop();
}

// A socket where a server answers is not taken over; one nobody answers on
// is; and a server leaves a socket that is no longer its own.
TEST(ServerRobustnessTest, ServersKeepToTheirOwnSockets) {
    const std::string path = TemporarySocketPath();
    auto first = ServeOn(path);
    auto second = MakeServer();
    try {
        second->listen(path);
        ADD_FAILURE() << "a second server took the socket of a live one";
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code().value(), EADDRINUSE);
    }
    {
        ProtocolClient client(path);
        EXPECT_EQ(client.hello().status, proto::kStatusDone) << "the first server still serves";
    }

    // The first one's socket removed by hand, a third server binds there.
    ::unlink(path.c_str());
    auto third = ServeOn(path);
    first->stop();
    ProtocolClient client(path);
    EXPECT_EQ(client.hello().status, proto::kStatusDone) << "the first server removed the third's socket";
    client.close();
    third->stop();

    // A socket file whose server is gone is replaced.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(stale);
    second->listen(path);
    second->stop();
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

// The serial driver opens a port for exclusive use; a client killed before
// it could end that must not lock the next one out.
TEST(ServerRobustnessTest, PtyExclusiveUseEndsWithAKilledClient) {
    auto server = MakeServer();
    const std::string slave = server->openPty();
    server->start();
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || ::ioctl(fd, TIOCEXCL) != 0) ::_exit(1);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    int exclusive = 1;
    for (const auto deadline = Clock::now() + std::chrono::seconds(2); exclusive && Clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Root may open an exclusive terminal; the flag tells it.
        const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
        ::close(fd);
    }
    EXPECT_EQ(exclusive, 0);
    server->stop();
}

}  // namespace
}  // namespace trelsim
