// The JSON the gateway publishes about devices, entries and events, and the
// readers of it that its clients use. Keys follow the tool's --json output:
// "rom" is the number as the tool prints it, "family" its first byte in hex.
//   device  {"rom", "family", "description", "known", "part", "variant",
//            "kind", "memoryType", "pages", "pageLength", "statusPages",
//            "statusPageLength", "bitmapPage", "overdrive",
//            "freePages" (with a file structure), "alarm"}
//   entry   {"name", "kind", "extension", "startPage", "pages", "attribute",
//            "size" (where known), "counter" (counter files)}
//   event   {"seq", "time", "event", "rom", "device"}, "event" one of
//            "present", "arrived", "left", "alarm", "alarm-cleared" and
//            "device" the device's record as the gateway knew it then
// "seq" counts a gateway's events from 1, so a reader sees gaps and order;
// "time" is UTC, ISO 8601 with milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "gateway_bus.h"

namespace ravo_gateway {

nlohmann::json DeviceJson(const DeviceInfo &device);
nlohmann::json EntryJson(const EntryInfo &entry);
nlohmann::json EventJson(const PresenceEvent &event, uint64_t seq, const std::string &time);
nlohmann::json PageJson(const PageImage &page);

// The readers: none for JSON of another shape.
std::optional<DeviceInfo> DeviceFromJson(const nlohmann::json &record);
std::optional<EntryInfo> EntryFromJson(const nlohmann::json &record);
std::optional<PageImage> PageFromJson(const nlohmann::json &record);
std::optional<PresenceEvent::Kind> EventNamed(const std::string &name);

// Now, as "2024-05-01T12:00:00.123Z".
std::string UtcTimeText();

}  // namespace ravo_gateway
