// The looks at the bus of ClientBus. STAND-IN: until the client library's
// watcher (ravo_client::Watcher, watcher.h) is there, each look lists the
// bus with the session (the search, then the alarm search) and compares the
// listing with the previous one: a device is reported the first pass it is
// listed and gone the first pass it is not. The watcher replaces this file
// alone: its pass() gives the events, Describe the records of the devices
// that came, and CheckPort (unless the watcher fails on a dead port itself)
// tells a port that went away from a bus that emptied.
#include <map>
#include <set>

#include "client_bus.h"

namespace ravo_gateway {

class ClientBus::Looks {
  public:
    bool first = true;
    std::map<Rom, bool> listed;  // the devices of the previous look, and their alarm
};

void ClientBus::LooksDeleter::operator()(Looks *looks) const { delete looks; }

BusResult<std::vector<PresenceEvent>> ClientBus::Watch() {
    std::vector<PresenceEvent> events;
    std::optional<GatewayError> failed = Guard([&] {
        if (!looks_) looks_.reset(new Looks);
        Looks &looks = *looks_;
        CheckPort();
        const std::vector<Rom> found = session_->search(ravo_client::SearchKind::All);
        std::set<Rom> alarmed;
        for (const Rom &rom : session_->search(ravo_client::SearchKind::Alarm)) alarmed.insert(rom);

        std::map<Rom, bool> now;
        for (const Rom &rom : found) {
            const bool alarm = alarmed.count(rom) != 0;
            auto before = looks.listed.find(rom);
            if (before == looks.listed.end()) {
                // A device that cannot be described now is taken at a later look.
                std::optional<DeviceInfo> info;
                if (Guard([&] { info = Describe(rom); })) continue;
                info->alarm = alarm;
                events.push_back({looks.first ? PresenceEvent::Kind::Present : PresenceEvent::Kind::Arrived, *info});
            } else if (before->second != alarm) {
                DeviceInfo info;
                info.rom = rom;
                info.alarm = alarm;
                events.push_back({alarm ? PresenceEvent::Kind::Alarm : PresenceEvent::Kind::AlarmCleared, info});
            }
            now[rom] = alarm;
        }
        for (const auto &[rom, alarm] : looks.listed) {
            if (now.count(rom) != 0) continue;
            DeviceInfo info;
            info.rom = rom;
            events.push_back({PresenceEvent::Kind::Left, info});
        }
        looks.listed = std::move(now);
        looks.first = false;
    });
    if (failed) return *failed;
    return events;
}

}  // namespace ravo_gateway
