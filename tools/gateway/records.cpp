#include "records.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "device_number.h"

namespace ravo_gateway {

using nlohmann::json;

json DeviceJson(const DeviceInfo &device) {
    json record = {{"rom", RomText(device.rom)},
                   {"family", HexByte(device.rom[0])},
                   {"description", device.description},
                   {"memoryType", device.memoryType},
                   {"pages", device.pages},
                   {"alarm", device.alarm}};
    if (device.freePages) record["freePages"] = *device.freePages;
    return record;
}

json EntryJson(const EntryInfo &entry) {
    json record = {{"name", entry.name},           {"kind", entry.kind},   {"extension", entry.extension},
                   {"startPage", entry.startPage}, {"pages", entry.pages}, {"attribute", entry.attribute}};
    if (entry.size) record["size"] = *entry.size;
    return record;
}

json EventJson(const PresenceEvent &event, uint64_t seq, const std::string &time) {
    json record = {{"seq", seq}, {"time", time}, {"rom", RomText(event.device.rom)}};
    switch (event.kind) {
    case PresenceEvent::Kind::Arrived:
        record["event"] = "arrived";
        record["device"] = DeviceJson(event.device);
        break;
    case PresenceEvent::Kind::Departed:
        record["event"] = "departed";
        break;
    case PresenceEvent::Kind::AlarmChanged:
        record["event"] = "alarm";
        record["alarm"] = event.device.alarm;
        break;
    }
    return record;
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
