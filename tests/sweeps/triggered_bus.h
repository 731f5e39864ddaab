// A virtual bus served on a socket in this process, whose one device is
// wrapped in a FaultTrigger: what the tests that run the ravo tool against
// a device they cut or kill at a chosen moment share.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "fault_trigger.h"
#include "sim/server.h"

namespace sweeps {

class TriggeredBus {
  public:
    TriggeredBus(const trelsim::BusDescription &description, const std::string &socket);
    ~TriggeredBus();
    TriggeredBus(const TriggeredBus &) = delete;
    TriggeredBus &operator=(const TriggeredBus &) = delete;

    // Runs action on the device's trigger while the bus serves no one.
    void withTrigger(const std::function<void(FaultTrigger &)> &action);
    trelsim::BusDescription snapshot() const { return server_->snapshot(); }

  private:
    std::unique_ptr<trelsim::Server> server_;
    FaultTrigger *trigger_ = nullptr;
};

}  // namespace sweeps
