// A virtual bus served in the test's own process, port 1 led to it, and a
// client session on that port: the client's operations end to end without
// a front end. The devices' memory reads back from the server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ravo_client/session.h"
#include "sim/bus_description.h"
#include "tests/common/bus_devices.h"
#include "tests/common/temporary_directory.h"
#include "tests/common/virtual_port.h"

namespace clienttest {

using Bytes = std::vector<uint8_t>;

using testcommon::Bus;
using testcommon::Device;
using testcommon::FormattedSmallRoot;

class ClientBus {
  public:
    explicit ClientBus(const trelsim::BusDescription &description,
                       int portType = ravo_client::kPortTypeNotGiven);
    ClientBus(const ClientBus &) = delete;
    ClientBus &operator=(const ClientBus &) = delete;

    ravo_client::Session &session() { return *session_; }
    trelsim::Server &server() { return port_->server(); }

    // A new session in place of the old one: what it reads comes from the
    // devices, not from what the old one kept.
    ravo_client::Session &restart();

    Bytes memory(const trelsim::Rom &rom);
    Bytes status(const trelsim::Rom &rom);
    // The device leaves the bus after this many more time slots (-1: it is there).
    void leaveAfter(const trelsim::Rom &rom, int64_t slots);
    // Time slots the bus has run since the server started.
    uint64_t slots();

  private:
    testcommon::TemporaryDirectory directory_{"ravo-client-test"};
    int portType_;
    std::unique_ptr<testcommon::VirtualPort> port_;
    std::unique_ptr<ravo_client::Session> session_;
};

inline ravo_client::Rom ClientRom(const trelsim::Rom &rom) {
    ravo_client::Rom out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = rom[i];
    return out;
}

}  // namespace clienttest
