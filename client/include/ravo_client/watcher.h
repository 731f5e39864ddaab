// Watching the bus on a session: each pass relists the bus and reports the
// devices that arrived, left, and started or stopped signalling their alarm,
// by the rules of watch_rules.h. The caller runs the passes and sleeps the
// interval between them (ravo watch, the gateway's bus thread, Python's
// Bus.watch in its own words).
//
//   Watcher watcher(session, WatchOptions{});
//   for (;;) {
//       for (const WatchEvent &event : watcher.pass()) ...;
//       std::this_thread::sleep_for(watcher.options().interval);
//   }
//
// Callers rely on:
// - A pass uses a state buffer of its own on the session's port: the
//   session's current device, its search position and an open program job
//   are as they were, so other operations of the process run between passes.
//   A pass holds the port for the pass only.
// - Every event of a pass carries the time at which that pass had looked.
// - A port that stops working fails the pass with OperationFailed; the
//   watcher makes sure of the port before it reports a device as gone.
// - One thread uses a Watcher (and its session) at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ravo_client/rom_numbers.h"
#include "ravo_client/session.h"
#include "ravo_client/watch_rules.h"

namespace ravo_client {

struct WatchedDevice {
    Rom rom{};
    uint8_t family = 0;
    // As `ravo list` describes the family: "8192-byte NVRAM (TB-0CA)", or
    // "family not known".
    std::string description;
    bool alarm = false;  // signalling its alarm in the last pass (when alarms are watched)
};

struct WatchEvent {
    WatchEventKind kind;
    WatchedDevice device;
    std::chrono::system_clock::time_point time;  // the time of the pass that saw it
};

// The pause between passes where none is given. An event comes out after
// the rest of the pause and the pass that sees it; behind a 1 ms converter a
// pass of 8 devices takes about 165 ms (most of it line time) and one of 64
// about 1.5 s, so 50 ms add little to an event (about 14% and 3%) while a bus
// of a device or two still idles half of the time (docs/performance.md).
constexpr std::chrono::milliseconds kDefaultWatchInterval{50};

struct WatchOptions {
    std::chrono::milliseconds interval{kDefaultWatchInterval};  // the pause between passes (the caller sleeps it)
    std::optional<uint8_t> family;                              // watch one family only
    bool alarm = false;                                         // also watch alarms (conditional search)
    // A departure after this many passes without it; a listing and the look
    // along the device's number that follows it count as two (watch_rules.h),
    // so with 2 the first pass that misses a device reports it gone.
    int missingPasses = 2;
};

class Watcher {
  public:
    // Throws std::invalid_argument for a negative interval or a missingPasses below 1.
    Watcher(Session &session, WatchOptions options);

    // Runs one relisting pass now and returns the events it produced, in the
    // order of watch_rules.h. The first pass after construction returns a
    // Present event per device found. Throws OperationFailed (with the
    // client's category and cause) when the port fails.
    std::vector<WatchEvent> pass();
    // The devices considered present now, by number.
    std::vector<WatchedDevice> present() const;
    const WatchOptions &options() const { return options_; }

  private:
    std::vector<Rom> list(SearchKind kind);
    // Whether the device answers a pass along its number with this access.
    bool answersAlong(const Rom &rom, int32_t (*access)(int32_t, void *));
    void makeSurePortWorks(const PassListing &listing);
    WatchedDevice &described(const Rom &rom);
    void *state() { return state_.data(); }

    Session &session_;
    WatchOptions options_;
    std::vector<uint8_t> state_;
    WatchRules rules_;
    std::map<Rom, WatchedDevice> devices_;  // the devices present, with their descriptions
};

}  // namespace ravo_client
