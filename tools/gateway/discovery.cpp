/*
 * Builds the topic and JSON payload of discovery messages from the gateway's topics and a device
 * record, and sends nothing itself. Both builders derive their topic and the gateway identifier
 * from the same node text, so a device's via_device matches the identifier the gateway announces.
 */
#include "discovery.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "device_number.h"

namespace ravo_gateway {

namespace {

using nlohmann::json;

// A '/' would add levels to the config topic, so home/cellar becomes home_cellar.
std::string NodeId(const Topics &topics) {
    std::string node = topics.root();
    std::replace(node.begin(), node.end(), '/', '_');
    return node;
}

std::string ConfigTopic(const std::string &discoveryPrefix, const Topics &topics, const std::string &object) {
    return discoveryPrefix + "/binary_sensor/" + NodeId(topics) + "/" + object + "/config";
}

std::string GatewayIdentifier(const Topics &topics) { return "ravo-gateway-" + NodeId(topics); }

}  // namespace

DiscoveryMessage GatewayDiscovery(const std::string &discoveryPrefix, const Topics &topics, const std::string &name,
                                  const std::string &version) {
    json config = {{"name", "Connected"},
                   {"unique_id", GatewayIdentifier(topics) + "-state"},
                   {"state_topic", topics.state()},
                   {"payload_on", "online"},
                   {"payload_off", "offline"},
                   {"device_class", "connectivity"},
                   {"entity_category", "diagnostic"},
                   {"device",
                    {{"identifiers", json::array({GatewayIdentifier(topics)})},
                     {"name", "ravo gateway " + name},
                     {"model", "ravo gateway"},
                     {"sw_version", version}}}};
    return {ConfigTopic(discoveryPrefix, topics, "state"), config.dump()};
}

DiscoveryMessage DeviceDiscovery(const std::string &discoveryPrefix, const Topics &topics, const DeviceInfo &device) {
    const std::string rom = RomText(device.rom);
    // The number stays in the label even with a description, so two devices of one kind can be
    // told apart.
    const std::string label = device.description.empty() ? rom : device.description + " " + rom;
    // The state is read from the present field of the device's retained record. Availability
    // follows the gateway's own state topic, so while that says offline the sensor is unavailable
    // instead of showing its last value.
    json config = {{"name", "Present"},
                   {"unique_id", "ravo-" + rom + "-present"},
                   {"state_topic", topics.device(device.rom)},
                   {"value_template", "{{ 'ON' if value_json.present else 'OFF' }}"},
                   {"availability_topic", topics.state()},
                   {"payload_available", "online"},
                   {"payload_not_available", "offline"},
                   {"device_class", "presence"},
                   {"device",
                    {{"identifiers", json::array({"ravo-" + rom})},
                     {"name", label},
                     {"model", "family " + HexByte(device.rom[0])},
                     {"via_device", GatewayIdentifier(topics)}}}};
    // The number as object gives each device its own config topic, so a repeated message replaces
    // the earlier one.
    return {ConfigTopic(discoveryPrefix, topics, rom), config.dump()};
}

}  // namespace ravo_gateway
