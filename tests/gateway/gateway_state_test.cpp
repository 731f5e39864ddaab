// What the gateway publishes about the bus: the retained state, device list
// and device records, the events in order, home-automation discovery, and
// the offline state of a clean stop.
#include <gtest/gtest.h>

#include "device_number.h"
#include "gateway_fixture.h"

namespace gatewaytest {
namespace {

using nlohmann::json;
using ravo_gateway::RomText;

// The bus is the fixture's fake one, changed by direct calls. SetUp starts just the broker; a test
// starts the gateway itself, after attaching the devices that are to be there at its first look.
class State : public GatewayFixture {
  protected:
    const DeviceInfo a = FakeDevice(0x0C, 1);
    const DeviceInfo b = FakeDevice(0x0C, 2);
    const DeviceInfo c = FakeDevice(0x1A, 3, 8, "fake small NVRAM");

    void SetUp() override { StartBroker(); }

    std::vector<json> Events() {
        std::vector<json> events;
        // Takes the events in the order the watcher holds them, which the tests below rely on when
        // they index the result.
        for (const ReceivedMessage &m : Watcher().Messages(Topic("event"))) events.push_back(m.Json());
        return events;
    }
    bool WaitForEvents(size_t count) {
        // Waits for the event numbered count, not for a number of messages. As seq rises by one
        // from 1, seq 5 stands for five events published.
        return Watcher().WaitFor([&](const ReceivedMessage &m) {
            return m.topic == Topic("event") && m.Json()["seq"] == count;
        }).has_value();
    }
};

TEST_F(State, RetainedStateAndEventsFollowTheBus) {
    bus.Attach(a);
    bus.Attach(b);
    // Called for its effect alone: the watcher has to be listening before the gateway starts, or
    // events 1 and 2 could pass unheard.
    Watcher();
    StartGateway();
    ASSERT_TRUE(WaitForEvents(2));

    // A client that comes later finds the state retained.
    TestClient late(broker->port());
    ASSERT_TRUE(late.Connect());
    ASSERT_TRUE(late.Subscribe(std::string(kRoot) + "/#"));
    auto state = late.WaitFor([&](const ReceivedMessage &m) { return m.topic == Topic("state"); });
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->retained);
    EXPECT_EQ(state->payload, "online");
    auto devices = late.WaitFor([&](const ReceivedMessage &m) { return m.topic == Topic("devices"); });
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->Json().size(), 2u);
    // In the order of the bus's search: 0C02... before 0C01...
    EXPECT_EQ(devices->Json()[1]["rom"], RomText(a.rom));
    EXPECT_EQ(devices->Json()[1]["memoryType"], 1);
    EXPECT_EQ(devices->Json()[1]["freePages"], 15);
    auto record = late.WaitFor([&](const ReceivedMessage &m) { return m.topic == Topic("device/" + RomText(b.rom)); });
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Json()["present"], true);
    auto detail = late.WaitFor([&](const ReceivedMessage &m) { return m.topic == Topic("state/detail"); });
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->Json()["port"]["ok"], true);
    // StartGateway() was given no options, and a gateway started that way reports that it takes no
    // changes.
    EXPECT_EQ(detail->Json()["writes"], false);

    // The three changes are made in the order their events are checked: left is 3, arrived 4,
    // alarm 5.
    bus.Detach(b.rom);
    bus.Attach(c);
    bus.SetAlarm(a.rom, true);
    ASSERT_TRUE(WaitForEvents(5));
    std::vector<json> events = Events();
    // The wait shows that event 5 came; the exact size also rules out a doubled or surplus one
    // before the fixed indexes below are used.
    ASSERT_EQ(events.size(), 5u);
    for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i]["seq"], i + 1);
    // The devices there at the start are present; those that come later arrive.
    EXPECT_EQ(events[0]["event"], "present");
    EXPECT_EQ(events[0]["device"]["rom"], RomText(a.rom));
    EXPECT_EQ(events[2]["event"], "left");
    EXPECT_EQ(events[2]["rom"], RomText(b.rom));
    EXPECT_EQ(events[3]["event"], "arrived");
    EXPECT_EQ(events[3]["device"]["description"], "fake small NVRAM");
    EXPECT_EQ(events[4]["event"], "alarm");
    EXPECT_EQ(events[4]["device"]["alarm"], true);
    // The record of a device that left is not taken away: it stays on its topic with present
    // false, so a late client can still tell what became of it.
    EXPECT_TRUE(Watcher().WaitForLatest(Topic("device/" + RomText(b.rom)),
                                        [](const ReceivedMessage &m) { return m.Json()["present"] == false; }));
    // With b gone, a comes first and c second: 0x0C and 0x1A agree in bit 0, and in bit 1 the
    // first has 0 and the second 1.
    EXPECT_TRUE(Watcher().WaitForLatest(Topic("devices"), [&](const ReceivedMessage &m) {
        return m.Json().size() == 2 && m.Json()[1]["rom"] == RomText(c.rom);
    }));
    EXPECT_TRUE(Watcher().WaitForLatest(Topic("device/" + RomText(a.rom)),
                                        [](const ReceivedMessage &m) { return m.Json()["alarm"] == true; }));
}

TEST_F(State, DiscoveryDescribesTheGatewayAndEachDevice) {
    bus.Attach(a);
    // A client of its own, subscribed before the gateway starts, since the discovery topics lie
    // under another root than the gateway's own.
    TestClient discovery(broker->port());
    ASSERT_TRUE(discovery.Connect());
    ASSERT_TRUE(discovery.Subscribe("disc/#"));
    auto options = Options();
    options.discoveryPrefix = "disc";
    StartGateway(options);
    // The gateway's topic ravo/test becomes the single level ravo_test here, as a slash would
    // split it in two.
    auto gatewayConfig = discovery.WaitFor(
        [](const ReceivedMessage &m) { return m.topic == "disc/binary_sensor/ravo_test/state/config"; });
    ASSERT_TRUE(gatewayConfig);
    EXPECT_EQ(gatewayConfig->Json()["state_topic"], "ravo/test/state");
    auto deviceConfig = discovery.WaitFor([&](const ReceivedMessage &m) {
        return m.topic == "disc/binary_sensor/ravo_test/" + RomText(a.rom) + "/config";
    });
    ASSERT_TRUE(deviceConfig);
    // The description points at the retained device record, so what reads it needs no topic beyond
    // the one given here.
    EXPECT_EQ(deviceConfig->Json()["state_topic"], "ravo/test/device/" + RomText(a.rom));
    // A device that comes later is described when it arrives.
    bus.Attach(c);
    EXPECT_TRUE(discovery.WaitFor([&](const ReceivedMessage &m) {
        return m.topic == "disc/binary_sensor/ravo_test/" + RomText(c.rom) + "/config";
    }));
}

TEST_F(State, ACleanStopLeavesTheStateOffline) {
    bus.Attach(a);
    StartGateway();
    // Online has to be seen first; otherwise the offline awaited below would not show a change
    // made by the stop.
    ASSERT_TRUE(Watcher().WaitForLatest(Topic("state"), [](const ReceivedMessage &m) { return m.payload == "online"; }));
    gateway->Stop();
    EXPECT_TRUE(Watcher().WaitForLatest(Topic("state"), [](const ReceivedMessage &m) { return m.payload == "offline"; }));
    EXPECT_TRUE(Watcher().WaitForLatest(Topic("state/detail"),
                                        [](const ReceivedMessage &m) { return m.Json()["state"] == "offline"; }));
}

}  // namespace
}  // namespace gatewaytest
