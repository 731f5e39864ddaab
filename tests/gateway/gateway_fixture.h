// A gateway on a FakeBus in the test's process, behind a broker the test
// started, with a client subscribed to everything under the gateway's root
// and the gateway's log kept for the test to read.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fake_bus.h"
#include "gateway.h"
#include "test_broker.h"
#include "test_client.h"

namespace gatewaytest {

// The gateway's log lines, for a test to wait for or to search.
class LogLines {
  public:
    ravo_gateway::LogSink Sink();
    bool Contains(const std::string &text) const;
    bool WaitFor(const std::string &text, std::chrono::milliseconds timeout = 5s) const;
    std::string All() const;
    void Clear();

  private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
};

class GatewayFixture : public ::testing::Test {
  protected:
    static constexpr const char *kRoot = "ravo/test";

    // Starts the broker; skips the test where mosquitto is not installed.
    void StartBroker(BrokerConfig config = {});
    // Options for a gateway on the test's broker, which a test may adjust.
    ravo_gateway::GatewayOptions Options() const;
    // On the fake bus, or on another one.
    void StartGateway(ravo_gateway::GatewayOptions options, ravo_gateway::GatewayBus *on = nullptr);
    void StartGateway() { StartGateway(Options()); }
    // A client connected to the broker and subscribed to ROOT/#.
    TestClient &Watcher();
    std::optional<nlohmann::json> Request(const std::string &operation, nlohmann::json request) {
        return Ask(Watcher(), kRoot, operation, std::move(request));
    }
    std::string Topic(const std::string &under) const { return std::string(kRoot) + "/" + under; }

    void TearDown() override;

    FakeBus bus;
    LogLines log;
    std::unique_ptr<TestBroker> broker;
    std::unique_ptr<ravo_gateway::Gateway> gateway;
    std::unique_ptr<TestClient> watcher;
};

}  // namespace gatewaytest
