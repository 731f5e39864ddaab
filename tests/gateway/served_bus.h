// A virtual bus served in the test's process on a socket of its own, to
// which a port of the serial drivers leads (RAVO_COM3 unless another port
// is named) while it lives; with realtime its echoes keep the line's pace.
// It can be stopped (the socket goes away, as a port does that fails) and
// served again on the same socket with the devices it had.
#pragma once

#include <memory>
#include <string>

#include "nvram_image.h"
#include "sim/bus_description.h"
#include "sim/server.h"
#include "tests/common/temporary_directory.h"

namespace gatewaytest {

class ServedBus {
  public:
    static constexpr int kPort = 3;

    explicit ServedBus(trelsim::BusDescription description, int port = kPort, bool realtime = false);
    ~ServedBus();
    ServedBus(const ServedBus &) = delete;
    ServedBus &operator=(const ServedBus &) = delete;

    trelsim::Server &server() { return *server_; }
    const std::string &socket() const { return socket_; }
    void Stop();
    void Serve();  // again, after Stop
    // The device's data (or status) memory now, `bytes` long (erased bytes
    // where the device holds none); empty when the device is not there.
    Bytes Memory(const trelsim::Rom &rom, size_t bytes, bool status = false);

  private:
    testcommon::TemporaryDirectory directory_{"ravo-gateway-bus"};
    std::string socket_;
    bool realtime_;
    trelsim::BusDescription description_;
    std::unique_ptr<trelsim::Server> server_;
};

// A device of the description with this memory.
trelsim::DeviceDescription Device(const trelsim::Rom &rom, const Bytes &memory, const Bytes &status = {});
// The number of a device of the family: serial bytes as given, the CRC-8 last.
trelsim::Rom MakeRom(uint8_t family, uint8_t serial);

}  // namespace gatewaytest
