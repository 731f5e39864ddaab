// A virtual bus served in this process on a socket for one port, reached
// through ravoapi on a port type: the fast serial driver (5) or the serial
// driver (1), both loaded from the build's lib/ next to libravoapi.so.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ravoapi.h"
#include "sim/bus_description.h"
#include "sim/server.h"
#include "tests/common/rom_numbers.h"

namespace acttest {

constexpr int16_t kFastType = 5;
constexpr int16_t kSerialType = 1;

class PortBus {
  public:
    PortBus(const trelsim::BusDescription &description, int16_t port, int16_t type)
        : state_(RAVO_STATE_SIZE_WITH_JOBS, 0) {
        char directory[] = "/tmp/ravoact-test-XXXXXX";
        directory_ = mkdtemp(directory);
        socket_ = directory_ + "/port.sock";
        server_ = std::make_unique<trelsim::Server>(description);
        server_->listen(socket_);
        server_->start();
        setenv(("RAVO_COM" + std::to_string(port)).c_str(), socket_.c_str(), 1);
        session_ = RavoExtendedStartSession(port, type, nullptr);
    }
    ~PortBus() {
        if (session_ > 0) RavoEndSession(session_);
        server_->stop();
        unlink(socket_.c_str());
        rmdir(directory_.c_str());
    }
    PortBus(const PortBus &) = delete;
    PortBus &operator=(const PortBus &) = delete;

    int32_t session() const { return session_; }
    void *state() { return state_.data(); }
    trelsim::Server &server() { return *server_; }
    trelsim::protocol::Stats stats() const { return server_->stats(); }

    bool makeCurrent(const trelsim::Rom &rom) {
        int16_t number[8];
        for (int i = 0; i < 8; ++i) number[i] = rom[i];
        return RavoRom(session_, state(), number) == 1;
    }
    trelsim::DeviceSpec device(std::size_t i) const { return server_->snapshot().devices.at(i).deviceSpec; }

  private:
    std::string directory_, socket_;
    std::unique_ptr<trelsim::Server> server_;
    std::vector<uint8_t> state_;
    int32_t session_ = 0;
};

using testcommon::MakeRom;

}  // namespace acttest
