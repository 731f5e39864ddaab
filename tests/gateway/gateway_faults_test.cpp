// The gateway under faults: a port that fails and comes back, a broker that
// stops and starts again (retained state republished, events kept within the
// queue's bound, the drops counted), and a gateway process killed outright
// (the broker publishes its last will) or stopped by SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <thread>

#include "device_number.h"
#include "gateway_fixture.h"
#include "gateway_process.h"

namespace gatewaytest {
namespace {

using nlohmann::json;
using ravo_gateway::ErrorCategory;
using ravo_gateway::RomText;

class Faults : public GatewayFixture {
  protected:
    const DeviceInfo a = FakeDevice(0x0C, 1);
    const DeviceInfo b = FakeDevice(0x0C, 2);

    bool WaitForDetail(TestClient &client, const std::function<bool(const json &)> &matches) {
        return client
            .WaitForLatest(Topic("state/detail"), [&](const ReceivedMessage &m) { return matches(m.Json()); }, 10s)
            .has_value();
    }
    bool WaitUntil(const std::function<bool()> &condition) {
        for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return condition();
    }
};

TEST_F(Faults, AFailingPortIsReportedAndOpenedAgain) {
    StartBroker();
    bus.Attach(a);
    bus.Attach(b);
    bus.FailPort(ravo_gateway::GatewayError{-1, ErrorCategory::BusError, "the adapter does not answer", {}});
    Watcher();
    StartGateway();
    ASSERT_TRUE(WaitForDetail(Watcher(), [](const json &d) {
        return d["port"]["ok"] == false && d["port"]["error"]["text"] == "the adapter does not answer";
    }));
    auto refused = Request("info", {{"device", "0C01"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["error"]["category"], "busError");
    EXPECT_EQ((*refused)["error"]["code"], -1);
    EXPECT_EQ((*refused)["error"]["text"], "the adapter does not answer");
    // Tried again at the interval.
    EXPECT_TRUE(WaitUntil([&] { return bus.opens() >= 3; }));

    bus.FailPort(std::nullopt);
    ASSERT_TRUE(WaitForDetail(Watcher(), [](const json &d) { return d["port"]["ok"] == true && d["devices"] == 2; }));
    EXPECT_TRUE(Request("info", {{"device", "0C01"}}).value().contains("rom"));

    // The session is lost later; a device leaves meanwhile.
    bus.FailPort(ravo_gateway::GatewayError{-200, ErrorCategory::BusError, "the session is no longer valid", {}});
    ASSERT_TRUE(WaitForDetail(Watcher(), [](const json &d) {
        return d["port"]["ok"] == false && d["port"]["error"]["text"] == "the session is no longer valid";
    }));
    bus.Detach(b.rom);
    bus.FailPort(std::nullopt);
    ASSERT_TRUE(WaitForDetail(Watcher(), [](const json &d) { return d["port"]["ok"] == true && d["devices"] == 1; }));
    EXPECT_TRUE(Watcher().WaitFor([&](const ReceivedMessage &m) {
        return m.topic == Topic("event") && m.Json()["event"] == "left" && m.Json()["rom"] == RomText(b.rom);
    }));
    EXPECT_TRUE(Watcher().WaitForLatest(Topic("state"), [](const ReceivedMessage &m) { return m.payload == "online"; }));
}

TEST_F(Faults, RetainedStateIsRepublishedAfterTheBrokerRestarts) {
    StartBroker();  // without persistence: a restarted broker has nothing retained
    bus.Attach(a);
    bus.Attach(b);
    StartGateway();
    ASSERT_TRUE(WaitForDetail(Watcher(), [](const json &d) { return d["devices"] == 2; }));
    watcher.reset();

    broker->Stop();
    ASSERT_TRUE(log.WaitFor("lost the broker connection"));
    bus.Detach(b.rom);
    ASSERT_TRUE(WaitUntil([&] { return bus.unreported() == 0; }));
    ASSERT_TRUE(broker->Start()) << broker->error();

    TestClient client(broker->port());
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.Subscribe(std::string(kRoot) + "/#"));
    EXPECT_TRUE(client.WaitForLatest(Topic("state"), [](const ReceivedMessage &m) { return m.payload == "online"; }, 10s));
    EXPECT_TRUE(WaitForDetail(client, [](const json &d) { return d["connections"] == 2 && d["devices"] == 1; }));
    EXPECT_TRUE(client.WaitForLatest(Topic("devices"), [&](const ReceivedMessage &m) {
        return m.Json().size() == 1 && m.Json()[0]["rom"] == RomText(a.rom);
    }));
    EXPECT_TRUE(client.WaitForLatest(Topic("device/" + RomText(b.rom)),
                                     [](const ReceivedMessage &m) { return m.Json()["present"] == false; }));
    // Requests are taken again.
    EXPECT_TRUE(Ask(client, kRoot, "list", json::object()));
}

TEST_F(Faults, EventsWaitForTheBrokerWithinTheQueueBound) {
    BrokerConfig config;
    config.persistence = true;
    StartBroker(config);
    // A reader whose session the broker keeps across its restart.
    ClientOptions persistent;
    persistent.clientId = "ravo-test-reader";
    persistent.persistentSession = true;
    TestClient reader(broker->port(), persistent);
    ASSERT_TRUE(reader.Connect());
    ASSERT_TRUE(reader.Subscribe(Topic("event")));

    auto options = Options();
    options.eventQueueCapacity = 50;
    StartGateway(options);
    for (uint64_t serial = 1; serial <= 5; ++serial) bus.Attach(FakeDevice(0x0C, serial));
    ASSERT_TRUE(reader.WaitFor([](const ReceivedMessage &m) { return m.Json()["seq"] == 5; }));

    broker->Stop();
    ASSERT_TRUE(log.WaitFor("lost the broker connection"));
    // 80 events while the broker is away: the queue keeps the last 50.
    for (uint64_t serial = 100; serial < 140; ++serial) {
        bus.Attach(FakeDevice(0x0C, serial));
        bus.Detach(FakeDevice(0x0C, serial).rom);
    }
    ASSERT_TRUE(WaitUntil([&] { return gateway->counters().eventSeq == 85; }));
    EXPECT_EQ(gateway->counters().eventsQueued, 50u);
    EXPECT_EQ(gateway->counters().eventsDropped, 30u);
    ASSERT_TRUE(broker->Start()) << broker->error();

    ASSERT_TRUE(reader.WaitFor([](const ReceivedMessage &m) { return m.Json()["seq"] == 85; }, 15s));
    // Events are sent at least once: one the broker took just before it
    // stopped may come again, with its seq, after the reconnection.
    std::vector<int> seqs;
    for (const ReceivedMessage &m : reader.Messages(Topic("event"))) {
        const int seq = m.Json()["seq"];
        if (std::find(seqs.begin(), seqs.end(), seq) == seqs.end())
            seqs.push_back(seq);
        else
            EXPECT_LE(seq, 5) << "only an event sent before the broker stopped may repeat";
    }
    std::vector<int> expected{1, 2, 3, 4, 5};
    for (int seq = 36; seq <= 85; ++seq) expected.push_back(seq);
    EXPECT_EQ(seqs, expected);

    TestClient client(broker->port());
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.Subscribe(Topic("state/detail")));
    EXPECT_TRUE(WaitForDetail(client, [](const json &d) {
        return d["events"]["dropped"] == 30 && d["events"]["seq"] == 85;
    }));
}

class GatewayProcesses : public GatewayFixture {
  protected:
    void SetUp() override { StartBroker(); }
    std::vector<std::string> Arguments(const std::string &name) {
        return {RAVO_FAKE_GATEWAY, "--broker", broker->url(), "--name", name, "--interval", "20"};
    }
    bool WaitForState(const std::string &name, const std::string &state) {
        return Watcher()
            .WaitForLatest("ravo/" + name + "/state", [&](const ReceivedMessage &m) { return m.payload == state; }, 10s)
            .has_value();
    }
};

TEST_F(GatewayProcesses, AKilledGatewayIsShownOfflineByItsLastWill) {
    ASSERT_TRUE(Watcher().Subscribe("ravo/+/state"));
    GatewayProcess process(Arguments("killed"));
    ASSERT_TRUE(WaitForState("killed", "online")) << process.Log();
    process.Signal(SIGKILL);
    EXPECT_EQ(process.Wait(), 128 + SIGKILL);
    EXPECT_TRUE(WaitForState("killed", "offline"));
    // Retained: a client that comes later sees it too.
    TestClient late(broker->port());
    ASSERT_TRUE(late.Connect());
    ASSERT_TRUE(late.Subscribe("ravo/killed/state"));
    auto state = late.WaitFor([](const ReceivedMessage &m) { return m.topic == "ravo/killed/state"; });
    ASSERT_TRUE(state);
    EXPECT_EQ(state->payload, "offline");
}

TEST_F(GatewayProcesses, SigtermEndsTheGatewayCleanly) {
    ASSERT_TRUE(Watcher().Subscribe("ravo/+/state/#"));
    GatewayProcess process(Arguments("stopped"));
    ASSERT_TRUE(WaitForState("stopped", "online")) << process.Log();
    process.Signal(SIGTERM);
    EXPECT_EQ(process.Wait(), 0) << process.Log();
    EXPECT_TRUE(WaitForState("stopped", "offline"));
    EXPECT_TRUE(Watcher().WaitForLatest("ravo/stopped/state/detail", [](const ReceivedMessage &m) {
        return m.Json()["state"] == "offline";
    })) << process.Log();
}

TEST_F(GatewayProcesses, AFatalErrorEndsWithStatusOne) {
    std::vector<std::string> arguments = Arguments("bad/name");
    GatewayProcess badName(arguments);
    EXPECT_EQ(badName.Wait(), 1);
    EXPECT_NE(badName.Log().find("name"), std::string::npos) << badName.Log();
    GatewayProcess badUrl({RAVO_FAKE_GATEWAY, "--broker", "tcp://127.0.0.1"});
    EXPECT_EQ(badUrl.Wait(), 1);
}

}  // namespace
}  // namespace gatewaytest
