// The watch scenario of cases/watch_scenario.json as the C++ tests run it:
// its devices by name (a group expanded into its devices), the changes of
// each step and the events the step must give, as lines "KIND ROM
// DESCRIPTION" with the registration number in 16 digits. The client's
// watcher test and the test of `ravo watch` read it; the Python package's
// test reads the file itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/bus_description.h"
#include "tests/common/rom_numbers.h"

namespace watchscenario {

struct Named {
    std::vector<trelsim::DeviceDescription> devices;  // one, or a group's in order of number
    std::vector<nlohmann::json> entries;              // each as a bus file gives it
    std::string description;
};

struct Change {
    enum class Kind { Attach, Detach, AlarmOn, AlarmOff } kind;
    std::string name;
    bool midPass = false;  // a departure the client's test makes happen part way through a pass
};

struct Step {
    std::vector<Change> changes;
    std::vector<std::string> events;  // "arrived 0C102030405060CD 8192-byte NVRAM (TB-0CA)"
};

struct Scenario {
    std::map<std::string, Named> devices;
    std::vector<std::string> start;
    std::vector<Step> steps;

    trelsim::BusDescription startBus() const {
        trelsim::BusDescription bus;
        for (const std::string &name : start)
            for (const trelsim::DeviceDescription &device : devices.at(name).devices) bus.devices.push_back(device);
        return bus;
    }
};

inline Named NamedOf(const std::string &name, const nlohmann::json &entry) {
    Named named;
    named.description = entry.at("description").get<std::string>();
    if (entry.contains("device")) {
        named.devices.push_back(trelsim::ParseDeviceDescription(entry["device"], name));
        named.entries.push_back(entry["device"]);
        return named;
    }
    const nlohmann::json &group = entry.at("group");
    const auto family = static_cast<uint8_t>(std::stoi(group.at("family").get<std::string>(), nullptr, 16));
    for (int serial = 1; serial <= group.at("count").get<int>(); ++serial) {
        trelsim::DeviceDescription device;
        device.deviceSpec.rom = testcommon::MakeRom(family, static_cast<uint64_t>(serial));
        named.devices.push_back(device);
    }
    std::sort(named.devices.begin(), named.devices.end(),
              [](const auto &a, const auto &b) { return a.deviceSpec.rom < b.deviceSpec.rom; });
    for (const trelsim::DeviceDescription &device : named.devices)
        named.entries.push_back({{"rom", trelsim::RomText(device.deviceSpec.rom)}});
    return named;
}

inline Change ChangeOf(const nlohmann::json &entry) {
    if (entry.contains("attach")) return {Change::Kind::Attach, entry["attach"].get<std::string>()};
    if (entry.contains("detach"))
        return {Change::Kind::Detach, entry["detach"].get<std::string>(), entry.value("midPass", false)};
    return {entry.at("on").get<bool>() ? Change::Kind::AlarmOn : Change::Kind::AlarmOff,
            entry.at("alarm").get<std::string>()};
}

// "arrived G" becomes one line per device of the group.
inline std::vector<std::string> EventLines(const Scenario &scenario, const std::string &event) {
    const std::size_t space = event.find(' ');
    const Named &named = scenario.devices.at(event.substr(space + 1));
    std::vector<std::string> lines;
    for (const trelsim::DeviceDescription &device : named.devices)
        lines.push_back(event.substr(0, space) + " " + trelsim::RomText(device.deviceSpec.rom) + " " + named.description);
    return lines;
}

inline Scenario LoadScenario() {
    std::ifstream in(std::string(RAVO_SOURCE_DIR) + "/tests/client/cases/watch_scenario.json");
    const nlohmann::json file = nlohmann::json::parse(in);
    Scenario scenario;
    for (const auto &[name, entry] : file["devices"].items()) scenario.devices[name] = NamedOf(name, entry);
    scenario.start = file["start"].get<std::vector<std::string>>();
    for (const auto &entry : file["steps"]) {
        Step step;
        for (const auto &change : entry["do"]) step.changes.push_back(ChangeOf(change));
        for (const auto &event : entry["events"]) {
            const std::vector<std::string> lines = EventLines(scenario, event.get<std::string>());
            step.events.insert(step.events.end(), lines.begin(), lines.end());
        }
        scenario.steps.push_back(step);
    }
    return scenario;
}

}  // namespace watchscenario
