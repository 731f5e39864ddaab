// The devices on the bus as the mount's top directory shows them. The bus is
// searched when the top directory is listed, at most once per rescan
// interval; a registration number not known yet is selected directly (one
// targeted pass, the client's selection of a whole number), and one that
// did not answer is not asked again within the interval. A device that a
// search no longer finds, or that no longer answers after a failed
// operation, is dropped.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ravo_client/rom_numbers.h"
#include "ravo_client/session.h"

namespace ravo_mount {

using ravo_client::Rom;
using ravo_client::Session;

struct DeviceRecord {
    Rom rom{};
    bool knownFamily = false;  // the family table describes it
    RavoFamilySpec familySpec{};
    RavoFamilyProperties properties{};
    bool holdsFiles = false;   // its memory can hold a file structure
    bool writable = false;     // its file structure can be changed through this port
};

class DeviceRoster {
  public:
    using Clock = std::chrono::steady_clock;

    // canProgram: the port can program EPROM devices. onDrop runs for every
    // device that leaves the roster.
    DeviceRoster(Session &session, Clock::duration rescanInterval, bool canProgram,
                 std::function<void(const Rom &)> onDrop);

    // The devices, after a search when the last one is older than the interval.
    const std::vector<DeviceRecord> &devices();

    // The device whose registration number prints as romText (RomText).
    std::optional<DeviceRecord> find(const std::string &romText);

    // After a failed operation: true when the device still answers, else it
    // is dropped.
    bool stillPresent(const Rom &rom);
    void drop(const Rom &rom);

    void search();

  private:
    DeviceRecord describe(const Rom &rom);
    void add(const DeviceRecord &device);
    bool due(const std::optional<Clock::time_point> &last) const;

    Session &session_;
    Clock::duration rescanInterval_;
    bool canProgram_;
    std::function<void(const Rom &)> onDrop_;
    std::vector<DeviceRecord> devices_;
    std::optional<Clock::time_point> lastSearch_;
    std::map<Rom, Clock::time_point> unanswered_;  // numbers selected in vain, and when
};

}  // namespace ravo_mount
