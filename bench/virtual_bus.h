// A virtual bus served in-process on a socket and reached exactly as an
// application reaches a real one: RAVO_COM<port> names the socket, and
// ravoapi loads the driver of the variant's port type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/trelsim_protocol.h"
#include "sim/bus_description.h"
#include "sim/server.h"
#include "tests/common/rom_numbers.h"
#include "variant.h"

namespace ravobench {

using testcommon::MakeRom;

class VirtualBus {
  public:
    // The variant's latency replaces the description's, the active adapter
    // the description's when the variant runs on it. Port 1 unless a
    // scenario needs a port whose search the library has not seen before.
    VirtualBus(const trelsim::BusDescription &description, const Variant &variant, int16_t port = 1);
    ~VirtualBus();
    VirtualBus(const VirtualBus &) = delete;
    VirtualBus &operator=(const VirtualBus &) = delete;

    int32_t session() const { return session_; }
    void *state() { return state_.data(); }
    bool ok() const { return session_ > 0; }

    // Makes the device the port's current one; true on success.
    bool makeCurrent(const trelsim::Rom &rom);
    trelsim::protocol::Stats stats() const { return server_->stats(); }
    trelsim::ChipStats chipStats() const { return server_->chipStats(); }
    trelsim::BusDescription snapshot() const { return server_->snapshot(); }
    // Devices arrive and leave through it while the bus is served.
    trelsim::Server &server() { return *server_; }

    // Empties the library's process-wide page cache as an application can:
    // opening a program job on an EPROM device does it. `eprom` must be on
    // this bus; `current` becomes the current device again.
    void emptyPageCache(const trelsim::Rom &eprom, const trelsim::Rom &current);

  private:
    std::unique_ptr<trelsim::Server> server_;
    std::string socket_;
    std::vector<uint8_t> state_;
    int32_t session_ = 0;
};

}  // namespace ravobench
