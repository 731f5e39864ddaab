/*
 * Serves a virtual bus on port 1 and runs one client session at a time against it. Device contents
 * and slot counts are read from the server, so a test sees what the devices hold and not what the
 * session has kept.
 */
#include "client_bus.h"

namespace clienttest {

ClientBus::ClientBus(const trelsim::BusDescription &description, int portType) : portType_(portType) {
    port_ = std::make_unique<testcommon::VirtualPort>(description, directory_.path() + "/bus.sock");
    restart();
}

ravo_client::Session &ClientBus::restart() {
    // Ends the old session before the new one is constructed; assigning alone would have both
    // alive at once.
    session_.reset();
    session_ = std::make_unique<ravo_client::Session>(ravo_client::PortChoice{1, portType_});
    return *session_;
}

namespace {

const trelsim::DeviceSpec *Find(const trelsim::BusDescription &bus, const trelsim::Rom &rom) {
    for (const trelsim::DeviceDescription &device : bus.devices) {
        if (device.deviceSpec.rom == rom) return &device.deviceSpec;
    }
    return nullptr;
}

}  // namespace

Bytes ClientBus::memory(const trelsim::Rom &rom) {
    // Find returns a pointer into this copy, so the copy must outlive its use. An unknown ROM
    // gives empty bytes.
    const trelsim::BusDescription bus = server().snapshot();
    const trelsim::DeviceSpec *device = Find(bus, rom);
    return device ? device->memory : Bytes{};
}

Bytes ClientBus::status(const trelsim::Rom &rom) {
    const trelsim::BusDescription bus = server().snapshot();
    const trelsim::DeviceSpec *device = Find(bus, rom);
    return device ? device->status : Bytes{};
}

void ClientBus::leaveAfter(const trelsim::Rom &rom, int64_t slots) {
    server().withDevices([&](const std::vector<trelsim::ModelDevice *> &devices) {
        for (trelsim::ModelDevice *device : devices) {
            if (device->rom() == rom) device->faults().leaveAfterSlots = slots;
        }
    });
}

uint64_t ClientBus::slots() {
    // Each reset is one character; every other character is one slot.
    const auto stats = server().stats();
    return stats.characters - stats.resets;
}

}  // namespace clienttest
