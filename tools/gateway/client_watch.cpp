// The looks at the bus of ClientBus: the client library's watcher on the
// session, one pass per look (the gateway's bus thread sleeps the interval
// between looks), alarms watched. Its events map one to one onto the
// gateway's: a device present or arrived is described from the family table
// (no transfer; the free pages are left to Info), one that left or changed
// its alarm is named by its number and alarm. The watcher tells a port that
// went away from a bus that emptied itself: such a pass fails.
#include <optional>

#include "client_bus.h"
#include "ravo_client/watcher.h"

namespace ravo_gateway {

namespace {

ravo_client::WatchOptions GatewayWatchOptions() {
    ravo_client::WatchOptions options;
    options.interval = std::chrono::milliseconds(0);
    options.alarm = true;
    return options;
}

PresenceEvent::Kind KindOf(ravo_client::WatchEventKind kind) {
    using From = ravo_client::WatchEventKind;
    using To = PresenceEvent::Kind;
    switch (kind) {
    case From::Present: return To::Present;
    case From::Arrived: return To::Arrived;
    case From::Left: return To::Left;
    case From::Alarm: return To::Alarm;
    case From::AlarmCleared: return To::AlarmCleared;
    }
    return To::Left;
}

}  // namespace

// A watcher of its own per session: made at the first look after Open, so
// that pass names every device present.
class ClientBus::Looks {
  public:
    explicit Looks(ravo_client::Session &session) : watcher(session, GatewayWatchOptions()) {}
    ravo_client::Watcher watcher;
};

void ClientBus::LooksDeleter::operator()(Looks *looks) const { delete looks; }

BusResult<std::vector<PresenceEvent>> ClientBus::Watch() {
    std::vector<PresenceEvent> events;
    std::optional<GatewayError> failed = Guard([&] {
        if (!looks_) looks_.reset(new Looks(*session_));
        for (const ravo_client::WatchEvent &seen : looks_->watcher.pass()) {
            PresenceEvent event;
            event.kind = KindOf(seen.kind);
            if (event.kind == PresenceEvent::Kind::Present || event.kind == PresenceEvent::Kind::Arrived)
                event.device = Describe(seen.device.rom);
            else
                event.device.rom = seen.device.rom;
            event.device.alarm = seen.device.alarm;
            events.push_back(std::move(event));
        }
    });
    if (failed) return *failed;
    return events;
}

}  // namespace ravo_gateway
