// Carries out a checked request on the bus: resolves its device among those
// present, runs the operation and makes the result's JSON (without the id).
// Called on the gateway's bus thread only.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "bus_result.h"
#include "gateway_bus.h"
#include "request.h"

namespace ravo_gateway {

struct RunResult {
    BusResult<nlohmann::json> answer = nlohmann::json::object();
    // A change was made on this device (its free pages may differ now).
    std::optional<Rom> changed;
};

RunResult RunRequest(GatewayBus &bus, const Request &request, const std::vector<DeviceInfo> &present);

}  // namespace ravo_gateway
