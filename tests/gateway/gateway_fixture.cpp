#include "gateway_fixture.h"

namespace gatewaytest {

ravo_gateway::LogSink LogLines::Sink() {
    return [this](ravo_gateway::LogLevel, const std::string &text) {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back(text);
        changed_.notify_all();
    };
}

bool LogLines::Contains(const std::string &text) const {
    std::lock_guard<std::mutex> hold(lock_);
    for (const std::string &line : lines_)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

bool LogLines::WaitFor(const std::string &text, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, timeout, [&] {
        for (const std::string &line : lines_)
            if (line.find(text) != std::string::npos) return true;
        return false;
    });
}

std::string LogLines::All() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::string all;
    for (const std::string &line : lines_) all += line + "\n";
    return all;
}

void LogLines::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.clear();
}

void GatewayFixture::StartBroker(BrokerConfig config) {
    if (MosquittoProgram().empty()) GTEST_SKIP() << "mosquitto is not installed";
    broker = std::make_unique<TestBroker>(std::move(config));
    ASSERT_TRUE(broker->Start()) << broker->error();
}

ravo_gateway::GatewayOptions GatewayFixture::Options() const {
    ravo_gateway::GatewayOptions options;
    auto url = ravo_gateway::ParseBrokerUrl(broker->url());
    options.broker.url = url.value();
    options.broker.retryMin = std::chrono::milliseconds(50);
    options.broker.retryMax = std::chrono::milliseconds(200);
    options.prefix = "ravo";
    options.name = "test";
    options.interval = std::chrono::milliseconds(20);
    options.requestDeadline = std::chrono::milliseconds(3000);
    options.version = "test";
    return options;
}

void GatewayFixture::StartGateway(ravo_gateway::GatewayOptions options, ravo_gateway::GatewayBus *on) {
    auto made = ravo_gateway::Gateway::Create(std::move(options), on ? *on : bus, log.Sink());
    ASSERT_TRUE(made.ok()) << made.error().text;
    gateway = std::move(made.value());
    gateway->Start();
}

TestClient &GatewayFixture::Watcher() {
    if (!watcher) {
        watcher = std::make_unique<TestClient>(broker->port());
        EXPECT_TRUE(watcher->Connect());
        EXPECT_TRUE(watcher->Subscribe(std::string(kRoot) + "/#"));
    }
    return *watcher;
}

void GatewayFixture::TearDown() {
    if (gateway) gateway->Stop();
    gateway.reset();
    watcher.reset();
    broker.reset();
}

}  // namespace gatewaytest
