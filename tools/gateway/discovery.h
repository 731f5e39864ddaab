// Home-automation discovery: retained configuration messages under a
// discovery prefix that describe the gateway as a device (with a connectivity
// sensor on ROOT/state) and each bus device as a presence sensor on
// ROOT/device/<ROM>, reached through the gateway. Their topics are
//   DISCOVERY/binary_sensor/<node>/<object>/config
// where node is ROOT with '/' made '_', and object is "state" or the ROM.
#pragma once

#include <string>

#include "gateway_bus.h"
#include "topics.h"

namespace ravo_gateway {

struct DiscoveryMessage {
    std::string topic;
    std::string payload;
};

// discoveryPrefix must have passed CheckTopicPrefix.
DiscoveryMessage GatewayDiscovery(const std::string &discoveryPrefix, const Topics &topics, const std::string &name,
                                  const std::string &version);
DiscoveryMessage DeviceDiscovery(const std::string &discoveryPrefix, const Topics &topics, const DeviceInfo &device);

}  // namespace ravo_gateway
