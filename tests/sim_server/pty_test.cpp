// The virtual port through a pseudo-terminal, opened as an ordinary tty.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sim/server.h"
#include "stub_device.h"

namespace trelsim {
namespace {

using test::StubDevice;

class Tty {
  public:
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal.
    explicit Tty(const std::string &path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY)) {}
    ~Tty() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool open() const { return fd_ >= 0; }

    // Raw mode matters as much as the speed: a terminal in line mode would hold input back until a
    // newline and could change bytes.
    void setSpeed(speed_t speed) {
        termios settings{};
        ::tcgetattr(fd_, &settings);
        ::cfmakeraw(&settings);
        ::cfsetispeed(&settings, speed);
        ::cfsetospeed(&settings, speed);
        ::tcsetattr(fd_, TCSANOW, &settings);
    }

    // Collects until there are as many echoes as characters sent. Each wait lasts up to 2 seconds,
    // and a timeout returns what has come so far.
    std::vector<uint8_t> exchange(const std::vector<uint8_t> &chars) {
        if (::write(fd_, chars.data(), chars.size()) != static_cast<ssize_t>(chars.size())) return {};
        std::vector<uint8_t> echoes;
        pollfd wait{fd_, POLLIN, 0};
        while (echoes.size() < chars.size() && ::poll(&wait, 1, 2000) == 1) {
            uint8_t buffer[64];
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            echoes.insert(echoes.end(), buffer, buffer + got);
        }
        return echoes;
    }

  private:
    int fd_;
};

TEST(PtyTest, EchoesFollowTheTerminalsLineSpeed) {
    BusDescription description;
    description.devices.push_back(DeviceDescription{});
    StubDevice *device = nullptr;
    Server server(description, [&](const DeviceSpec &) {
        auto stub = std::make_unique<StubDevice>();
        // The server takes ownership of the stub, so this pointer is good only while the server
        // keeps its devices.
        device = stub.get();
        return stub;
    });
    const std::string slave = server.openPty();
    server.start();

    Tty tty(slave);
    ASSERT_TRUE(tty.open());
    tty.setSpeed(B9600);
    EXPECT_EQ(tty.exchange({0xF0}), std::vector<uint8_t>{0xE0}) << "reset with presence at 9600 baud";
    // The stub is changed inside withDevices because the server is already running.
    server.withDevices([&](const auto &) { device->answers = {0}; });
    tty.setSpeed(B115200);
    // The single answer 0 holds down the low bits of the first character, giving F8; the second
    // comes back unchanged.
    EXPECT_EQ(tty.exchange({0xFF, 0xFF}), (std::vector<uint8_t>{0xF8, 0xFF}));
    server.stop();
}

}  // namespace
}  // namespace trelsim
