// The watcher's rules against the shared case file cases/watch.json, which
// the Python package's watcher is held to as well: what each pass's
// listings and looks along single numbers make of arrivals, departures,
// short touches and alarms, and in which order.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/case_file.h"
#include "ravo_client/rom_numbers.h"
#include "ravo_client/watch_rules.h"

namespace {

using namespace ravo_client;

using Names = std::map<Rom, std::string>;

// Keeps the order and any repeats of the names, since a listing's order may matter to the events.
// A name missing from the devices throws at at(), so a misspelt case stops the test instead of
// quietly shortening a listing.
std::vector<Rom> Numbers(const nlohmann::json &devices, const nlohmann::json &names) {
    std::vector<Rom> roms;
    for (const auto &name : names) roms.push_back(*RomOfText(devices.at(name.get<std::string>())));
    return roms;
}

std::vector<std::string> Texts(const nlohmann::json &array) { return array.get<std::vector<std::string>>(); }

// An empty options object gives two missing passes, no alarm watching and no family limit, so a
// case names only what it changes.
WatchRules RulesOf(const nlohmann::json &options) {
    std::optional<uint8_t> family;
    if (options.contains("family")) family = ParseFamilyCode(options["family"].get<std::string>());
    return WatchRules(options.value("missingPasses", 2), options.value("alarm", false), family);
}

TEST(WatchRules, PassesGiveTheEventsOfTheCaseFile) {
    const nlohmann::json file = clienttest::CaseFile("watch.json");
    const nlohmann::json &devices = file["devices"];
    Names names;
    // Turned round, from number to name, so that events and looks can be compared in the case
    // file's own names.
    for (const auto &[name, text] : devices.items()) names[*RomOfText(text.get<std::string>())] = name;
    for (const auto &c : file["cases"]) {
        const std::string caseName = c["name"];
        // Built afresh for each case but kept through its passes, because what one pass gives
        // depends on those before it.
        WatchRules rules = RulesOf(c.value("options", nlohmann::json::object()));
        int passNumber = 0;
        for (const auto &pass : c["passes"]) {
            ++passNumber;
            PassListing listing{Numbers(devices, pass["listed"]), Numbers(devices, pass.value("alarmed", nlohmann::json::array()))};
            // Unless the pass says otherwise, exactly the listed devices answer a look. With A
            // listed and "answering" empty, A is in the listing but gone when looked for.
            const std::vector<Rom> answering =
                pass.contains("answering") ? Numbers(devices, pass["answering"]) : listing.listed;
            const std::vector<Rom> alarmAnswering =
                pass.contains("alarmAnswering") ? Numbers(devices, pass["alarmAnswering"]) : listing.alarmed;
            // Only the presence look is recorded here; looks for an alarm leave no trace.
            std::vector<std::string> looked;
            auto among = [](const std::vector<Rom> &roms, const Rom &rom) {
                return std::find(roms.begin(), roms.end(), rom) != roms.end();
            };
            const std::vector<PresenceChange> changes = rules.conclude(
                listing,
                [&](const Rom &rom) {
                    looked.push_back(names.at(rom));
                    return among(answering, rom);
                },
                [&](const Rom &rom) { return among(alarmAnswering, rom); });
            std::vector<std::string> events;
            for (const PresenceChange &change : changes)
                events.push_back(std::string(WatchEventName(change.kind)) + " " + names.at(change.rom));
            EXPECT_EQ(events, Texts(pass["events"])) << caseName << ", pass " << passNumber;
            if (pass.contains("looked")) {
                // Sorted by the number's text, so the case fixes which numbers are looked along
                // but not in which order. A number looked along twice still stands twice and fails
                // the comparison. Events, in contrast, are compared in the order given.
                std::sort(looked.begin(), looked.end(), [&](const std::string &a, const std::string &b) {
                    return devices.at(a).get<std::string>() < devices.at(b).get<std::string>();
                });
                EXPECT_EQ(looked, Texts(pass["looked"])) << caseName << ", pass " << passNumber;
            }
        }
    }
}

TEST(WatchRules, ADepartureNeedsAtLeastOnePass) {
    // The other two arguments are the defaults of RulesOf, which leaves the zero as the reason for
    // the throw.
    EXPECT_THROW(WatchRules(0, false, std::nullopt), std::invalid_argument);
}

}  // namespace
