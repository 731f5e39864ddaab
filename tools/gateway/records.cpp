#include "records.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <type_traits>
#include <utility>

#include "base64.h"
#include "device_number.h"

namespace ravo_gateway {

namespace {

using nlohmann::json;

constexpr std::array<std::pair<PresenceEvent::Kind, const char *>, 5> kEventNames{{
    {PresenceEvent::Kind::Present, "present"},
    {PresenceEvent::Kind::Arrived, "arrived"},
    {PresenceEvent::Kind::Left, "left"},
    {PresenceEvent::Kind::Alarm, "alarm"},
    {PresenceEvent::Kind::AlarmCleared, "alarm-cleared"},
}};

// The field `key` of record into value when it is there with the type
// of value; false when it is missing or of another type.
template <typename T>
bool Take(const json &record, const char *key, T &value) {
    auto found = record.find(key);
    if (found == record.end()) return false;
    if constexpr (std::is_same_v<T, bool>) {
        if (!found->is_boolean()) return false;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!found->is_string()) return false;
    } else if constexpr (std::is_unsigned_v<T>) {
        if (!found->is_number_unsigned()) return false;
    } else {
        if (!found->is_number_integer()) return false;
    }
    value = found->get<T>();
    return true;
}

template <typename T>
bool TakeOptional(const json &record, const char *key, std::optional<T> &value) {
    if (!record.contains(key) || record[key].is_null()) return true;
    T taken{};
    if (!Take(record, key, taken)) return false;
    value = taken;
    return true;
}

}  // namespace

const char *EventName(PresenceEvent::Kind kind) {
    for (const auto &[value, name] : kEventNames)
        if (value == kind) return name;
    return "";
}

std::optional<PresenceEvent::Kind> EventNamed(const std::string &name) {
    for (const auto &[value, text] : kEventNames)
        if (name == text) return value;
    return std::nullopt;
}

json DeviceJson(const DeviceInfo &device) {
    json record = {{"rom", RomText(device.rom)},
                   {"family", HexByte(device.rom[0])},
                   {"description", device.description},
                   {"known", device.known},
                   {"part", device.part},
                   {"variant", device.variant},
                   {"kind", device.kind},
                   {"memoryType", device.memoryType},
                   {"pages", device.pages},
                   {"pageLength", device.pageLength},
                   {"statusPages", device.statusPages},
                   {"statusPageLength", device.statusPageLength},
                   {"bitmapPage", device.bitmapPage},
                   {"overdrive", device.overdrive},
                   {"alarm", device.alarm}};
    if (device.freePages) record["freePages"] = *device.freePages;
    return record;
}

json EntryJson(const EntryInfo &entry) {
    json record = {{"name", entry.name},           {"kind", entry.kind},   {"extension", entry.extension},
                   {"startPage", entry.startPage}, {"pages", entry.pages}, {"attribute", entry.attribute}};
    if (entry.size) record["size"] = *entry.size;
    if (entry.counter) record["counter"] = *entry.counter;
    return record;
}

json EventJson(const PresenceEvent &event, uint64_t seq, const std::string &time) {
    return {{"seq", seq},
            {"time", time},
            {"event", EventName(event.kind)},
            {"rom", RomText(event.device.rom)},
            {"device", DeviceJson(event.device)}};
}

json PageJson(const PageImage &page) {
    json record = {{"page", page.page}, {"data", Base64Encode(page.bytes)}};
    if (page.counter) record["counter"] = *page.counter;
    if (page.redirectedTo) record["redirectedTo"] = *page.redirectedTo;
    return record;
}

std::optional<DeviceInfo> DeviceFromJson(const json &record) {
    if (!record.is_object()) return std::nullopt;
    DeviceInfo device;
    std::string rom;
    if (!Take(record, "rom", rom)) return std::nullopt;
    std::optional<Rom> number = ravo_client::RomOfText(rom);
    if (!number) return std::nullopt;
    device.rom = *number;
    const bool whole = Take(record, "description", device.description) && Take(record, "known", device.known) &&
                       Take(record, "part", device.part) && Take(record, "variant", device.variant) &&
                       Take(record, "kind", device.kind) && Take(record, "memoryType", device.memoryType) &&
                       Take(record, "pages", device.pages) && Take(record, "pageLength", device.pageLength) &&
                       Take(record, "statusPages", device.statusPages) &&
                       Take(record, "statusPageLength", device.statusPageLength) &&
                       Take(record, "bitmapPage", device.bitmapPage) && Take(record, "overdrive", device.overdrive) &&
                       Take(record, "alarm", device.alarm) && TakeOptional(record, "freePages", device.freePages);
    if (!whole) return std::nullopt;
    return device;
}

std::optional<EntryInfo> EntryFromJson(const json &record) {
    if (!record.is_object()) return std::nullopt;
    EntryInfo entry;
    const bool whole = Take(record, "name", entry.name) && Take(record, "kind", entry.kind) &&
                       Take(record, "extension", entry.extension) && Take(record, "startPage", entry.startPage) &&
                       Take(record, "pages", entry.pages) && Take(record, "attribute", entry.attribute) &&
                       TakeOptional(record, "size", entry.size) && TakeOptional(record, "counter", entry.counter);
    if (!whole) return std::nullopt;
    return entry;
}

std::optional<PageImage> PageFromJson(const json &record) {
    if (!record.is_object()) return std::nullopt;
    PageImage page;
    std::string data;
    if (!Take(record, "page", page.page) || !Take(record, "data", data)) return std::nullopt;
    std::optional<Bytes> bytes = Base64Decode(data);
    if (!bytes) return std::nullopt;
    page.bytes = std::move(*bytes);
    if (!TakeOptional(record, "counter", page.counter) || !TakeOptional(record, "redirectedTo", page.redirectedTo))
        return std::nullopt;
    return page;
}

std::string UtcTimeText() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(millis));
    return text;
}

}  // namespace ravo_gateway
