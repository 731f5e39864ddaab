/*
 * Keeps a simulated bus behind a socket file whose path goes into an environment variable, and
 * carries the devices' state from one server to the next through description_.
 */
#include "served_bus.h"

#include <cstdlib>

#include "tests/common/check_codes.h"

namespace gatewaytest {

ServedBus::ServedBus(trelsim::BusDescription description, int port, bool realtime)
    : socket_(directory_.path() + "/bus.sock"), realtime_(realtime), description_(std::move(description)) {
    ::setenv(("RAVO_COM" + std::to_string(port)).c_str(), socket_.c_str(), 1);
    Serve();
}

ServedBus::~ServedBus() { Stop(); }

void ServedBus::Stop() {
    if (!server_) return;
    server_->stop();
    // Taken before the server is dropped, so that what the devices hold by then is there for the
    // next Serve and for Memory while nothing is served.
    description_ = server_->snapshot();
    server_.reset();
}

void ServedBus::Serve() {
    server_ = std::make_unique<trelsim::Server>(description_);
    server_->setRealtime(realtime_);
    server_->listen(socket_);
    server_->start();
}

Bytes ServedBus::Memory(const trelsim::Rom &rom, size_t bytes, bool status) {
    const trelsim::BusDescription now = server_ ? server_->snapshot() : description_;
    for (const trelsim::DeviceDescription &device : now.devices) {
        if (device.deviceSpec.rom != rom) continue;
        Bytes memory = status ? device.deviceSpec.status : device.deviceSpec.memory;
        // Pads or cuts to the length asked for: 32 stored bytes asked for as 64 gain 32 bytes of
        // 0xFF.
        memory.resize(bytes, 0xFF);
        return memory;
    }
    return {};
}

trelsim::DeviceDescription Device(const trelsim::Rom &rom, const Bytes &memory, const Bytes &status) {
    trelsim::DeviceDescription device;
    device.deviceSpec.rom = rom;
    device.deviceSpec.memory = memory;
    device.deviceSpec.status = status;
    return device;
}

trelsim::Rom MakeRom(uint8_t family, uint8_t serial) {
    std::vector<uint8_t> first{family, serial, 0x20, 0x30, 0x40, 0x50, 0x60};
    trelsim::Rom rom{};
    for (size_t i = 0; i < first.size(); ++i) rom[i] = first[i];
    // The CRC covers the seven bytes before it, the family included.
    rom[7] = testcommon::Crc8(first);
    return rom;
}

}  // namespace gatewaytest
