// The devices on the bus as the mount's top directory shows them. The bus is
// searched when the top directory is listed or an unknown registration
// number is looked up, at most once per rescan interval; a device that a
// search no longer finds, or that fails a presence check, is dropped.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client.h"

namespace ravo_tool {

struct DeviceRecord {
    Rom rom{};
    bool knownFamily = false;  // the family table describes it
    RavoFamilySpec familySpec{};
    RavoFamilyProperties properties{};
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

    // The device whose registration number prints as romText; an unknown but
    // well-formed number searches the bus (at most once per interval).
    std::optional<DeviceRecord> find(const std::string &romText);

    // After a failed operation: true when the device still answers, else it
    // is dropped.
    bool stillPresent(const Rom &rom);

    void search();

  private:
    DeviceRecord describe(const Rom &rom);
    void drop(const Rom &rom);
    bool searchDue() const;

    Session &session_;
    Clock::duration rescanInterval_;
    bool canProgram_;
    std::function<void(const Rom &)> onDrop_;
    std::vector<DeviceRecord> devices_;
    std::optional<Clock::time_point> lastSearch_;
};

// True for 16 upper-case hex digits whose last byte is the CRC-8 of the first seven.
bool IsRomText(const std::string &text);

}  // namespace ravo_tool
