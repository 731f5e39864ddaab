// Fuzz target: the input is what a client sends to the virtual port's
// socket. Byte 0 picks the adapter model; the rest is sent as it stands to a
// fresh server with a few devices, and the answers are read until the server
// closes the connection. A crash, a hang or a server that will not stop is
// a finding.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "guarded.h"
#include "sim/bus_description.h"
#include "sim/server.h"

namespace {

const trelsim::AdapterModel kAdapters[] = {trelsim::AdapterModel::Passive, trelsim::AdapterModel::Programmer,
                                           trelsim::AdapterModel::Powered, trelsim::AdapterModel::PoweredRtsLow,
                                           trelsim::AdapterModel::None};

// NVRAM, EPROM, counters, a single page and a number-only device.
constexpr char kBus[] = R"({"devices": [{"rom": "0C102030405060", "memory": "08AA0000000001"},
    {"rom": "13665544332211"}, {"rom": "1D0000000000AA"}, {"rom": "14000000000001"},
    {"rom": "01ABCDEF012345"}]})";

const std::string &SocketPath() {
    static const std::string path = [] {
        char directory[] = "/tmp/trelsim-protocol-fuzz.XXXXXX";
        if (::mkdtemp(directory) == nullptr) fuzz::Broken("mkdtemp");
        return std::string(directory) + "/port.sock";
    }();
    return path;
}

int Connect(const std::string &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) fuzz::Broken("connect");
    return fd;
}

// Sends everything, then reads answers until the server hangs up.
void Converse(int fd, const uint8_t *data, size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) break;  // the server dropped the connection
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    ::shutdown(fd, SHUT_WR);
    uint8_t answers[4096];
    pollfd readable{fd, POLLIN, 0};
    while (::poll(&readable, 1, 10000) == 1 && ::recv(fd, answers, sizeof answers, 0) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static const trelsim::BusDescription bus = trelsim::ParseBusDescription(kBus, "fuzz bus");
    trelsim::BusDescription description = bus;
    description.adapter = kAdapters[data[0] % (sizeof kAdapters / sizeof kAdapters[0])];
    trelsim::Server server(description);
    server.listen(SocketPath());
    server.start();
    const int fd = Connect(SocketPath());
    Converse(fd, data + 1, size - 1);
    ::close(fd);
    server.stop();
    return 0;
}
