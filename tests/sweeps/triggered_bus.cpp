/*
 * Each device the server builds is wrapped in a FaultTrigger; the server owns the wrapper, while a
 * plain pointer to it lets tests arm faults between the bus's transactions.
 */
#include "triggered_bus.h"

namespace sweeps {

TriggeredBus::TriggeredBus(const trelsim::BusDescription &description, const std::string &socket) {
    server_ = std::make_unique<trelsim::Server>(description, [this](const trelsim::DeviceSpec &deviceSpec) {
        auto trigger = std::make_unique<FaultTrigger>(trelsim::MakeDevice(deviceSpec));
        // Taken before the return gives up ownership.
        trigger_ = trigger.get();
        return trigger;
    });
    server_->listen(socket);
    server_->start();
}

TriggeredBus::~TriggeredBus() { server_->stop(); }

void TriggeredBus::withTrigger(const std::function<void(FaultTrigger &)> &action) {
    server_->withDevices([&](const auto &) { action(*trigger_); });
}

}  // namespace sweeps
