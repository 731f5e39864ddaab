// Many hosts behind one broker: 20 `ravo gateway` programs, each on a
// virtual bus of its own with 16 devices, and 4 clients that send 2,000
// read requests at once, spread over them. Every answer comes once, to the
// client that asked (its own MQTT 5 response topic), with the bytes of the
// file the request named; the events of every gateway come in their order.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "base64.h"
#include "device_number.h"
#include "gateway_fixture.h"
#include "gateway_process.h"
#include "served_bus.h"

namespace gatewaytest {
namespace {

using nlohmann::json;

constexpr int kGateways = 20;
constexpr int kDevices = 16;
constexpr int kClients = 4;
constexpr int kRequestsPerClient = 500;
// Requests a client has sent and not yet seen answered: enough that every
// gateway has several waiting, few enough that none refuses one as busy.
constexpr int kWindow = 40;

std::string Name(int host) { return "host" + std::to_string(host); }

// The file every device holds: its host and its number, then a pattern.
Bytes Content(int host, int device) {
    const std::string text = "host " + std::to_string(host) + " device " + std::to_string(device) + ":";
    Bytes bytes(text.begin(), text.end());
    for (int i = 0; i < 30 + device; ++i) bytes.push_back(static_cast<uint8_t>(host * 7 + device * 3 + i));
    return bytes;
}

trelsim::Rom DeviceRom(int host, int device) {
    return MakeRom(0x06, static_cast<uint8_t>(host * kDevices + device));
}

class ManyHosts : public GatewayFixture {
  protected:
    void SetUp() override {
        StartBroker();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(Watcher().Subscribe("ravo/+/event"));
        ASSERT_TRUE(Watcher().Subscribe("ravo/+/devices"));
        for (int host = 0; host < kGateways; ++host) {
            trelsim::BusDescription description;
            for (int device = 0; device < kDevices; ++device)
                description.devices.push_back(
                    Device(DeviceRom(host, device), NvramImage(16, {{"DATA", 1, Content(host, device)}})));
            buses.push_back(std::make_unique<ServedBus>(description));
            gateways.push_back(std::make_unique<GatewayProcess>(std::vector<std::string>{
                RAVO_TOOL_PATH, "--device", buses.back()->socket(), "gateway", "--broker", broker->url(), "--name",
                Name(host), "--interval", "200"}));
        }
        for (int host = 0; host < kGateways; ++host)
            ASSERT_TRUE(Watcher().WaitForLatest(
                "ravo/" + Name(host) + "/devices", [](const ReceivedMessage &m) { return m.Json().size() == kDevices; },
                60s))
                << gateways[host]->Log();
    }
    void TearDown() override {
        gateways.clear();
        GatewayFixture::TearDown();
    }

    std::vector<std::unique_ptr<ServedBus>> buses;
    std::vector<std::unique_ptr<GatewayProcess>> gateways;
};

struct Asked {
    int host, device;
};

TEST_F(ManyHosts, EveryAnswerComesOnceToTheClientThatAskedAndEventsComeInOrder) {
    // Presence changes on every bus while the requests run: one device
    // leaves, another comes.
    std::thread changes([&] {
        for (int host = 0; host < kGateways; ++host) {
            buses[host]->server().detach(DeviceRom(host, kDevices - 1));
            buses[host]->server().attach(Device(MakeRom(0x01, static_cast<uint8_t>(host)), {}));
        }
    });

    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<std::map<std::string, Asked>> asked(kClients);
    for (int k = 0; k < kClients; ++k) {
        clients.push_back(std::make_unique<TestClient>(broker->port()));
        ASSERT_TRUE(clients[k]->Connect());
        ASSERT_TRUE(clients[k]->Subscribe("clients/" + std::to_string(k) + "/#"));
    }
    auto answersOf = [&](int k) { return clients[k]->Messages("clients/" + std::to_string(k) + "/answers"); };
    std::vector<std::thread> senders;
    for (int k = 0; k < kClients; ++k) {
        senders.emplace_back([&, k] {
            const std::string answers = "clients/" + std::to_string(k) + "/answers";
            for (int i = 0; i < kRequestsPerClient; ++i) {
                // Spread over the gateways and their devices; the device that leaves is not asked.
                const int host = (k * 7 + i) % kGateways, device = (i / kGateways + k) % (kDevices - 1);
                const std::string id = std::to_string(k) + "-" + std::to_string(i);
                asked[k][id] = {host, device};
                const json request = {{"id", id},
                                      {"device", ravo_gateway::RomText(DeviceRom(host, device))},
                                      {"path", "/DATA.1"}};
                if (clients[k]->Publish("ravo/" + Name(host) + "/request/read", request.dump(), false, answers, id) != 0)
                    return;
                while (i + 1 - static_cast<int>(answersOf(k).size()) > kWindow)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    for (std::thread &sender : senders) sender.join();
    changes.join();

    for (int k = 0; k < kClients; ++k) {
        SCOPED_TRACE("client " + std::to_string(k));
        ASSERT_EQ(asked[k].size(), static_cast<size_t>(kRequestsPerClient));
        for (int i = 0; i < 3000 && answersOf(k).size() < static_cast<size_t>(kRequestsPerClient); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::set<std::string> seen;
        int wrong = 0;
        for (const ReceivedMessage &m : answersOf(k)) {
            const json answer = m.Json();
            const std::string id = answer["id"];
            EXPECT_TRUE(seen.insert(id).second) << "answered twice: " << id;
            EXPECT_EQ(m.correlation, id);
            auto found = asked[k].find(id);
            if (found == asked[k].end()) {
                ADD_FAILURE() << "an answer to another client: " << id;
                continue;
            }
            if (ravo_gateway::Base64Decode(answer.value("data", "")) != Content(found->second.host, found->second.device))
                ++wrong;
        }
        EXPECT_EQ(seen.size(), static_cast<size_t>(kRequestsPerClient));
        EXPECT_EQ(wrong, 0);
    }

    // Each gateway's events: its 16 devices present, then the one that left
    // and the one that came, numbered from 1 without a gap.
    for (int host = 0; host < kGateways; ++host) {
        SCOPED_TRACE(Name(host));
        const std::string topic = "ravo/" + Name(host) + "/event";
        ASSERT_TRUE(Watcher().WaitFor([&](const ReceivedMessage &m) { return m.topic == topic && m.Json()["seq"] == 18; },
                                      30s));
        std::vector<std::string> kinds;
        uint64_t seq = 0;
        for (const ReceivedMessage &m : Watcher().Messages(topic)) {
            EXPECT_EQ(m.Json()["seq"], ++seq);
            kinds.push_back(m.Json()["event"]);
        }
        ASSERT_EQ(kinds.size(), 18u);
        EXPECT_EQ(std::count(kinds.begin(), kinds.begin() + kDevices, "present"), kDevices);
        std::set<std::string> lastTwo(kinds.begin() + kDevices, kinds.end());
        EXPECT_EQ(lastTwo, (std::set<std::string>{"left", "arrived"}));
    }
}

}  // namespace
}  // namespace gatewaytest
