// The JSON the gateway publishes about devices, entries and events. Keys
// follow the tool's --json output: "rom" is the number as the tool prints it,
// "family" its first byte in hex.
//   device  {"rom", "family", "description", "memoryType", "pages",
//            "freePages" (with a file structure), "alarm"}
//   entry   {"name", "kind", "extension", "startPage", "pages", "attribute",
//            "size" (where known)}
//   event   {"seq", "time", "event": "arrived" | "departed" | "alarm", "rom",
//            "device" (arrived), "alarm" (alarm)}
// "seq" counts a gateway's events from 1, so a reader sees gaps and order;
// "time" is UTC, ISO 8601 with milliseconds.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "gateway_bus.h"

namespace ravo_gateway {

nlohmann::json DeviceJson(const DeviceInfo &device);
nlohmann::json EntryJson(const EntryInfo &entry);
nlohmann::json EventJson(const PresenceEvent &event, uint64_t seq, const std::string &time);

// Now, as "2024-05-01T12:00:00.123Z".
std::string UtcTimeText();

}  // namespace ravo_gateway
