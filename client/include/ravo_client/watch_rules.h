// The rules by which a watcher of the bus turns what each pass saw into
// events: which devices arrived, left, and started or stopped signalling
// their alarm. They know nothing of sessions: a pass hands them its listings
// and a way to look along one number, so the same rules run against the
// case file tests/client/cases/watch.json (which the Python package's
// watcher is held to as well).
//
// Callers rely on:
// - A device found by the listing is reported (present in the first pass,
//   arrived in a later one) only when it also answers a pass along its own
//   number right after the listing: a bit error that spells a number, or a
//   device that touched the bus only while the listing ran, gives nothing.
//   A short touch therefore gives no event, or an arrival and, in the pass
//   that misses it, its departure: never one without the other.
// - Every search pass that should have found a present device and did not
//   counts as one pass without it: the listing, and the pass along its own
//   number that follows while the count is below `missingPasses`. A pass
//   that finds it again starts the count anew. With the default of 2 a
//   device that left is reported by the first pass that misses it; a
//   listing that missed a device still there (cut short, a bit error)
//   reports nothing.
// - With alarms watched, a present device's alarm changes when the
//   conditional search's listing says so and a conditional pass along its
//   number confirms it. A device that arrives (or is present at the start)
//   signalling its alarm gets an alarm event after its arrival; a device
//   that leaves gets no alarm-cleared. The alarm of a device missing from
//   a pass stays as it was.
// - The events of a pass come in a fixed order: left, then present or
//   arrived, then alarm-cleared, then alarm; within each, by registration
//   number as the tool prints it.
// - With a family given, devices of other families are ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ravo_client/rom_numbers.h"

namespace ravo_client {

enum class WatchEventKind { Present, Arrived, Left, Alarm, AlarmCleared };

// "present", "arrived", "left", "alarm", "alarm-cleared".
const char *WatchEventName(WatchEventKind kind);

// What the listings of one pass found, in any order.
struct PassListing {
    std::vector<Rom> listed;   // the search
    std::vector<Rom> alarmed;  // the conditional search, when alarms are watched
};

// Whether the device answers a pass along its own number now (with the
// conditional search for alarms).
using AnswersAlong = std::function<bool(const Rom &)>;

struct PresenceChange {
    WatchEventKind kind;
    Rom rom;
    bool alarm;  // the device's alarm after the pass
};

class WatchRules {
  public:
    // Throws std::invalid_argument for a missingPasses below 1.
    WatchRules(int missingPasses, bool alarms, std::optional<uint8_t> family);

    // The events of one pass; `answers` and `alarmAnswers` are asked only
    // about the devices the listings leave in doubt.
    std::vector<PresenceChange> conclude(const PassListing &listing, const AnswersAlong &answers,
                                         const AnswersAlong &alarmAnswers);

    struct Presence {
        Rom rom;
        bool alarm;
    };
    // The devices considered present now, by number.
    std::vector<Presence> present() const;
    bool isPresent(const Rom &rom) const { return present_.count(rom) != 0; }

  private:
    struct Tracked {
        bool alarm = false;
        int missed = 0;  // passes in a row without it
    };

    bool watched(const Rom &rom) const { return !family_ || rom[0] == *family_; }
    void concludeMissing(const Rom &rom, Tracked &tracked, bool listed, const AnswersAlong &answers,
                         std::vector<PresenceChange> &changes);
    void concludeAlarm(const Rom &rom, Tracked &tracked, bool alarmed, const AnswersAlong &alarmAnswers,
                       std::vector<PresenceChange> &changes);

    int missingPasses_;
    bool alarms_;
    std::optional<uint8_t> family_;
    bool first_ = true;
    std::map<Rom, Tracked> present_;
};

}  // namespace ravo_client
