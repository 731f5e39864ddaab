/*
 * Turns bus listings into presence and alarm events by comparing each pass with the devices
 * remembered in present_. conclude() filters the listings, settles the known devices first through
 * concludeMissing() and concludeAlarm(), then admits new ones and sorts the events. A listing
 * alone proves neither an arrival nor an alarm change: the caller's callbacks ask the device
 * directly before either is reported. State carries over between passes, so listings must be given
 * in the order they were taken.
 */
#include "ravo_client/watch_rules.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace ravo_client {

namespace {

// The place of a kind in a pass's events.
int Rank(WatchEventKind kind) {
    switch (kind) {
    case WatchEventKind::Left:
        return 0;
    // One pass yields just one of these two, as first_ does not change while events are made, so
    // they can share a place.
    case WatchEventKind::Present:
    case WatchEventKind::Arrived:
        return 1;
    case WatchEventKind::AlarmCleared:
        return 2;
    case WatchEventKind::Alarm:
        return 3;
    }
    return 4;
}

}  // namespace

const char *WatchEventName(WatchEventKind kind) {
    switch (kind) {
    case WatchEventKind::Present:
        return "present";
    case WatchEventKind::Arrived:
        return "arrived";
    case WatchEventKind::Left:
        return "left";
    case WatchEventKind::Alarm:
        return "alarm";
    case WatchEventKind::AlarmCleared:
        return "alarm-cleared";
    }
    return "";
}

WatchRules::WatchRules(int missingPasses, bool alarms, std::optional<uint8_t> family)
    : missingPasses_(missingPasses), alarms_(alarms), family_(family) {
    // With 0, conclude() would erase even a listed device, whose missed count is 0, and no Left
    // event would tell of it.
    if (missingPasses < 1) throw std::invalid_argument("a departure needs at least one pass without the device");
}

std::vector<WatchRules::Presence> WatchRules::present() const {
    std::vector<Presence> devices;
    for (const auto &[rom, tracked] : present_) devices.push_back({rom, tracked.alarm});
    return devices;
}

std::vector<PresenceChange> WatchRules::conclude(const PassListing &listing, const AnswersAlong &answers,
                                                 const AnswersAlong &alarmAnswers) {
    std::set<Rom> listed, alarmed;
    for (const Rom &rom : listing.listed)
        if (watched(rom)) listed.insert(rom);
    for (const Rom &rom : listing.alarmed)
        if (watched(rom)) alarmed.insert(rom);

    std::vector<PresenceChange> changes;
    for (auto entry = present_.begin(); entry != present_.end();) {
        const Rom rom = entry->first;
        Tracked &tracked = entry->second;
        concludeMissing(rom, tracked, listed.count(rom) != 0, answers, changes);
        if (tracked.missed >= missingPasses_) {
            entry = present_.erase(entry);
            continue;
        }
        // A device still unaccounted for keeps its last known alarm state until it is seen again.
        if (tracked.missed == 0) concludeAlarm(rom, tracked, alarmed.count(rom) != 0, alarmAnswers, changes);
        ++entry;
    }
    for (const Rom &rom : listed) {
        if (present_.count(rom) != 0 || !answers(rom)) continue;
        Tracked tracked;
        if (alarms_ && alarmed.count(rom) != 0) tracked.alarm = alarmAnswers(rom);
        changes.push_back({first_ ? WatchEventKind::Present : WatchEventKind::Arrived, rom, tracked.alarm});
        if (tracked.alarm) changes.push_back({WatchEventKind::Alarm, rom, true});
        present_.emplace(rom, tracked);
    }
    // Cleared even after an empty first pass, so a device that turns up in the second is Arrived,
    // not Present.
    first_ = false;
    // Departures come first and alarms last, so a new device in alarm is reported as Arrived
    // before its Alarm; ties go by number.
    std::stable_sort(changes.begin(), changes.end(), [](const PresenceChange &a, const PresenceChange &b) {
        return Rank(a.kind) != Rank(b.kind) ? Rank(a.kind) < Rank(b.kind) : a.rom < b.rom;
    });
    return changes;
}

// A present device the listing missed is looked for once more along its own
// number while the count allows; it leaves once the count is reached.
void WatchRules::concludeMissing(const Rom &rom, Tracked &tracked, bool listed, const AnswersAlong &answers,
                                 std::vector<PresenceChange> &changes) {
    if (listed) {
        tracked.missed = 0;
        return;
    }
    ++tracked.missed;
    if (tracked.missed < missingPasses_) tracked.missed = answers(rom) ? 0 : tracked.missed + 1;
    if (tracked.missed >= missingPasses_) changes.push_back({WatchEventKind::Left, rom, tracked.alarm});
}

void WatchRules::concludeAlarm(const Rom &rom, Tracked &tracked, bool alarmed, const AnswersAlong &alarmAnswers,
                               std::vector<PresenceChange> &changes) {
    // A listing that agrees with the remembered state costs no further question. Remembered false,
    // listed true, direct answer false gives no event.
    if (!alarms_ || alarmed == tracked.alarm) return;
    const bool confirmed = alarmAnswers(rom);
    if (confirmed == tracked.alarm) return;
    tracked.alarm = confirmed;
    changes.push_back({confirmed ? WatchEventKind::Alarm : WatchEventKind::AlarmCleared, rom, confirmed});
}

}  // namespace ravo_client
