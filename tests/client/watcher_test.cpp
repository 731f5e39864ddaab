// The watcher on virtual buses served in the test's own process: the shared
// scenario of devices coming and going (1 to 64 devices, a device that comes
// back, one that leaves part way through a pass, alarms) on both drivers,
// step by step with the exact events; a short touch; the session's own
// state left alone between passes; a port that stops answering.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "client_bus.h"
#include "ravo_client/errors.h"
#include "ravo_client/watcher.h"
#include "tests/client/watch_scenario.h"
#include "tests/common/unique_rom.h"

namespace clienttest {
namespace {

using namespace ravo_client;

std::vector<std::string> Lines(const std::vector<WatchEvent> &events) {
    std::vector<std::string> lines;
    for (const WatchEvent &event : events)
        lines.push_back(std::string(WatchEventName(event.kind)) + " " + RomText(event.device.rom) + " " +
                        event.device.description);
    return lines;
}

// The passes of one step with their events, each event carrying its pass's time.
std::vector<WatchEvent> Passes(Watcher &watcher, int count) {
    std::vector<WatchEvent> all;
    for (int i = 0; i < count; ++i) {
        const auto before = std::chrono::system_clock::now();
        std::vector<WatchEvent> events = watcher.pass();
        const auto after = std::chrono::system_clock::now();
        for (const WatchEvent &event : events) {
            EXPECT_TRUE(event.time >= before && event.time <= after);
            EXPECT_EQ(event.device.family, event.device.rom[0]);
            if (event.kind == WatchEventKind::Alarm || event.kind == WatchEventKind::AlarmCleared) {
                EXPECT_EQ(event.device.alarm, event.kind == WatchEventKind::Alarm);
            }
        }
        all.insert(all.end(), events.begin(), events.end());
    }
    return all;
}

class WatchScenarioTest : public ::testing::TestWithParam<int> {};

void Apply(ClientBus &bus, Watcher &watcher, const watchscenario::Scenario &scenario,
           const watchscenario::Change &change, int &passes) {
    using Kind = watchscenario::Change::Kind;
    for (const trelsim::DeviceDescription &device : scenario.devices.at(change.name).devices) {
        const trelsim::Rom &rom = device.deviceSpec.rom;
        if (change.kind == Kind::Attach) bus.server().attach(device);
        if (change.kind == Kind::AlarmOn || change.kind == Kind::AlarmOff) {
            ASSERT_TRUE(bus.server().setAlarm(rom, change.kind == Kind::AlarmOn));
        }
        if (change.kind != Kind::Detach) continue;
        if (!change.midPass) {
            ASSERT_TRUE(bus.server().detach(rom));
            continue;
        }
        // Half way through the next pass, as long as a pass of this bus is.
        const uint64_t before = bus.slots();
        ASSERT_TRUE(watcher.pass().empty());
        bus.leaveAfter(rom, static_cast<int64_t>((bus.slots() - before) / 2));
        // The pass it leaves in may have listed it already.
        passes = 2;
    }
}

TEST_P(WatchScenarioTest, GivesTheScenariosEventsStepByStep) {
    const watchscenario::Scenario scenario = watchscenario::LoadScenario();
    ClientBus bus(scenario.startBus(), GetParam());
    WatchOptions options;
    options.alarm = true;
    Watcher watcher(bus.session(), options);
    int stepNumber = 0;
    for (const watchscenario::Step &step : scenario.steps) {
        ++stepNumber;
        int passes = 1;
        for (const watchscenario::Change &change : step.changes) Apply(bus, watcher, scenario, change, passes);
        EXPECT_EQ(Lines(Passes(watcher, passes)), step.events) << "step " << stepNumber;
        for (const watchscenario::Change &change : step.changes)
            if (change.midPass)
                for (const auto &device : scenario.devices.at(change.name).devices) bus.server().detach(device.deviceSpec.rom);
    }
    EXPECT_TRUE(watcher.pass().empty()) << "the bus as the last step left it";
    std::vector<std::string> present;
    for (const WatchedDevice &device : watcher.present()) present.push_back(RomText(device.rom));
    EXPECT_EQ(present, std::vector<std::string>{trelsim::RomText(scenario.devices.at("A").devices[0].deviceSpec.rom)});
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, WatchScenarioTest, ::testing::Values(1, 5),
                         [](const ::testing::TestParamInfo<int> &info) { return "Type" + std::to_string(info.param); });

constexpr uint8_t kNvram16 = 0x06;

// A device on the bus for a number of slots from the start of a pass: gone
// before the pass is over it gives nothing; still there at its end it
// arrives, and leaves in the pass that misses it. Never one without the other.
TEST(Watcher, AShortTouchGivesNothingOrAnArrivalAndItsDeparture) {
    const trelsim::Rom stays = testcommon::UniqueRom(kNvram16);
    ClientBus bus(Bus({Device(stays)}, trelsim::AdapterModel::Passive));
    Watcher watcher(bus.session(), WatchOptions{});
    ASSERT_EQ(watcher.pass().size(), 1u);
    const trelsim::Rom touch = testcommon::UniqueRom(kNvram16);
    // The slots of a pass that finds the device and looks along its number.
    uint64_t before = bus.slots();
    bus.server().attach(Device(touch));
    ASSERT_EQ(Lines(watcher.pass()).size(), 1u);
    const auto passSlots = static_cast<int64_t>(bus.slots() - before);
    ASSERT_TRUE(bus.server().detach(touch));
    ASSERT_EQ(Lines(watcher.pass()).size(), 1u);

    const std::string arrived = "arrived " + RomText(ClientRom(touch)) + " 512-byte NVRAM (TB-06A)";
    const std::string left = "left " + RomText(ClientRom(touch)) + " 512-byte NVRAM (TB-06A)";
    bool sawNothing = false, sawPair = false;
    for (const int64_t slots : {int64_t{1}, passSlots / 3, passSlots * 2 / 3, passSlots - 1, passSlots, passSlots + 1}) {
        trelsim::DeviceDescription device = Device(touch);
        device.faults.leaveAfterSlots = slots;
        bus.server().attach(device);
        std::vector<std::string> seen = Lines(watcher.pass());
        const std::vector<std::string> next = Lines(watcher.pass());
        seen.insert(seen.end(), next.begin(), next.end());
        if (seen.empty()) {
            sawNothing = true;
        } else {
            EXPECT_EQ(seen, (std::vector<std::string>{arrived, left})) << slots << " slots";
            sawPair = true;
        }
        EXPECT_TRUE(watcher.pass().empty()) << slots << " slots";
        ASSERT_TRUE(bus.server().detach(touch));
    }
    EXPECT_TRUE(sawNothing && sawPair) << "the slots tried reach both outcomes";
}

// The gateway and the mount share the session: its current device and its
// search position are where they were after any number of passes.
TEST(Watcher, LeavesTheSessionsCurrentDeviceAndSearchAlone) {
    const trelsim::Rom first = testcommon::UniqueRom(kNvram16), second = testcommon::UniqueRom(kNvram16);
    ClientBus bus(Bus({Device(first), Device(second)}, trelsim::AdapterModel::Passive));
    Session &session = bus.session();
    ASSERT_EQ(RavoFirst(session.handle(), session.state()), 1);
    RavoSearchStateRecord searching{};
    ASSERT_EQ(RavoSearchState(session.handle(), session.state(), 1, &searching), 1);
    session.makeCurrent(ClientRom(second));
    Watcher watcher(session, WatchOptions{});
    watcher.pass();
    ASSERT_TRUE(bus.server().detach(first));
    EXPECT_EQ(watcher.pass().size(), 1u);

    int16_t current[8] = {0};
    ASSERT_EQ(RavoRom(session.handle(), session.state(), current), 1);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(current[i], second[i]) << "byte " << i;
    RavoSearchStateRecord after{};
    ASSERT_EQ(RavoSearchState(session.handle(), session.state(), 1, &after), 1);
    EXPECT_EQ(after.lastDiscrepancy, searching.lastDiscrepancy);
    EXPECT_EQ(after.lastDeviceFound, searching.lastDeviceFound);
    EXPECT_TRUE(session.currentAnswers());
}

// A port that stops answering looks like an empty bus to the search; the
// pass fails with the cause instead of reporting every device gone.
TEST(Watcher, APortThatStopsAnsweringFailsThePass) {
    const trelsim::Rom rom = testcommon::UniqueRom(kNvram16);
    auto bus = std::make_unique<ClientBus>(Bus({Device(rom)}, trelsim::AdapterModel::Passive));
    Watcher watcher(bus->session(), WatchOptions{});
    ASSERT_EQ(watcher.pass().size(), 1u);
    bus->server().stop();
    try {
        watcher.pass();
        ADD_FAILURE() << "the pass went on";
    } catch (const OperationFailed &failure) {
        EXPECT_EQ(failure.category(), Category::BusError);
        EXPECT_NE(failure.causeText().find("no adapter answered"), std::string::npos) << failure.causeText();
    }
    EXPECT_EQ(watcher.present().size(), 1u);
}

TEST(Watcher, RefusesANegativeIntervalAndNoPassesToLeave) {
    ClientBus bus(Bus({}, trelsim::AdapterModel::Passive));
    WatchOptions negative;
    negative.interval = std::chrono::milliseconds(-1);
    EXPECT_THROW(Watcher(bus.session(), negative), std::invalid_argument);
    WatchOptions none;
    none.missingPasses = 0;
    EXPECT_THROW(Watcher(bus.session(), none), std::invalid_argument);
}

}  // namespace
}  // namespace clienttest
