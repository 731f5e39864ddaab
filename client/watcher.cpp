/*
 * Runs passes over a live bus and pairs each change from rules_ with a device description. pass()
 * lists the bus, checks the port if devices seem gone, lets rules_ conclude by questioning single
 * devices, then builds the events from the cache in devices_. The device calls share one state
 * buffer, so a device's number must be set there before the call that addresses it.
 */
#include "ravo_client/watcher.h"

#include <algorithm>
#include <stdexcept>

#include "ravo_client/errors.h"
#include "ravo_client/pages.h"
#include "ravo_client/port_diagnosis.h"

namespace ravo_client {

namespace {

constexpr int32_t kPortNumberBits = 0x0F;  // the handle's low bits name the port

// The answers of a reset that a working port gives: nobody there, a device
// answered (twice over, in the passive adapter's words).
bool ResetAnswered(int32_t result) { return result == 0 || result == 1 || result == 2; }

}  // namespace

Watcher::Watcher(Session &session, WatchOptions options)
    : session_(session),
      options_(options),
      state_(RAVO_STATE_SIZE, 0),
      rules_(options.missingPasses, options.alarm, options.family) {
    if (options.interval.count() < 0) throw std::invalid_argument("the interval between passes is negative");
}

std::vector<Rom> Watcher::list(SearchKind kind) { return ListBus(session_.handle(), state(), kind); }

bool Watcher::answersAlong(const Rom &rom, int32_t (*access)(int32_t, void *)) {
    int16_t elements[8];
    for (std::size_t i = 0; i < rom.size(); ++i) elements[i] = rom[i];
    const std::string what = "looking for " + RomText(rom);
    Require(RavoRom(session_.handle(), state(), elements), what, 1, Layer::Network);
    // A result of 0 is accepted here, so a device's silence comes back as false.
    return Require(access(session_.handle(), state()), what, 0, Layer::Network) == RAVO_OK;
}

// A port that no longer answers lists nothing, as an empty bus does: before
// devices are taken as gone, a reset tells the two apart.
void Watcher::makeSurePortWorks(const PassListing &listing) {
    // An empty listing needs the reset even when no device is known, so a dead port shows on the
    // first pass too. With A and B known and only A listed, a reset result of 0 lets the pass go
    // on to conclude about B.
    bool complete = !listing.listed.empty();
    for (const WatchRules::Presence &device : rules_.present())
        complete = complete && std::find(listing.listed.begin(), listing.listed.end(), device.rom) != listing.listed.end();
    if (complete) return;
    const int32_t reset = RavoTouchReset(session_.handle());
    if (ResetAnswered(reset)) return;
    if (reset < 0) throw OperationFailed("watching the bus", reset, Layer::Network);
    const int port = session_.handle() & kPortNumberBits;
    const std::string path = PortPath(port);
    throw OperationFailed::Refusal("watching the bus", Cause::NoAdapter,
                                   {{"path", path.empty() ? "port " + std::to_string(port) : path}});
}

// Asks the device once and keeps the answer, so a Left event can be described after the device is
// gone. The reference ends with the entry's erasure.
WatchedDevice &Watcher::described(const Rom &rom) {
    auto known = devices_.find(rom);
    if (known != devices_.end()) return known->second;
    int16_t elements[8];
    for (std::size_t i = 0; i < rom.size(); ++i) elements[i] = rom[i];
    Require(RavoRom(session_.handle(), state(), elements), "describing " + RomText(rom), 1, Layer::Network);
    WatchedDevice device{rom, rom[0], FamilyText(DescribeCurrent(session_.handle(), state())), false};
    return devices_.emplace(rom, device).first->second;
}

std::vector<WatchEvent> Watcher::pass() {
    PassListing listing;
    listing.listed = list(SearchKind::All);
    if (options_.alarm) listing.alarmed = list(SearchKind::Alarm);
    // Done before conclude(), so that a throw here leaves the remembered devices as they were.
    makeSurePortWorks(listing);
    const std::vector<PresenceChange> changes = rules_.conclude(
        listing, [this](const Rom &rom) { return answersAlong(rom, &RavoStrongAccess); },
        [this](const Rom &rom) { return answersAlong(rom, &RavoStrongAlarmAccess); });
    const auto time = std::chrono::system_clock::now();
    std::vector<WatchEvent> events;
    for (const PresenceChange &change : changes) {
        WatchedDevice &device = described(change.rom);
        device.alarm = change.alarm;
        events.push_back({change.kind, device, time});
        // Erased after the event is built, as device refers to this entry; a returning device is
        // described afresh.
        if (change.kind == WatchEventKind::Left) devices_.erase(change.rom);
    }
    return events;
}

std::vector<WatchedDevice> Watcher::present() const {
    std::vector<WatchedDevice> devices;
    for (const WatchRules::Presence &presence : rules_.present()) {
        // Relies on pass() having described the device at its first event; at() throws if the
        // entry is absent.
        WatchedDevice device = devices_.at(presence.rom);
        device.alarm = presence.alarm;
        devices.push_back(device);
    }
    return devices;
}

}  // namespace ravo_client
