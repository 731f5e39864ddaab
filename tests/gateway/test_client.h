// An MQTT 5 client for the tests, on libmosquitto with its own network
// thread: it subscribes again after each reconnection, keeps every message
// it receives, and waits for the ones a test expects.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct mosquitto;

namespace gatewaytest {

using namespace std::chrono_literals;

struct ClientOptions {
    std::string clientId;  // empty: a random one
    std::string username, password;
    // A session the broker keeps while the client is away (MQTT 5 session
    // expiry), so that QoS 1 messages wait for it.
    bool persistentSession = false;
    std::string tlsCaFile;  // set: connect with TLS, trusting this CA
};

struct ReceivedMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
    std::optional<std::string> correlation;
    std::chrono::steady_clock::time_point received;  // when the client took it

    nlohmann::json Json() const { return nlohmann::json::parse(payload, nullptr, false); }
};

class TestClient {
  public:
    explicit TestClient(int port, ClientOptions options = {});
    ~TestClient();
    TestClient(const TestClient &) = delete;
    TestClient &operator=(const TestClient &) = delete;

    // Connects and waits for the broker's answer: true when it accepted.
    bool Connect(std::chrono::milliseconds timeout = 5s);
    // Subscribes (again after each reconnection) and waits for the answer.
    bool Subscribe(const std::string &filter, int qos = 1, std::chrono::milliseconds timeout = 5s);
    // Publishes with QoS 1 and waits for the broker's acknowledgement; its
    // reason code (0: taken, 135: not authorised), -1 when none came.
    int Publish(const std::string &topic, const std::string &payload, bool retain = false,
                const std::optional<std::string> &responseTopic = std::nullopt,
                const std::optional<std::string> &correlation = std::nullopt,
                std::chrono::milliseconds timeout = 5s);

    // The first message so far or within timeout that matches.
    std::optional<ReceivedMessage> WaitFor(const std::function<bool(const ReceivedMessage &)> &matches,
                                           std::chrono::milliseconds timeout = 5s);
    // The latest message on topic, waiting until one matches the condition.
    std::optional<ReceivedMessage> WaitForLatest(const std::string &topic,
                                                 const std::function<bool(const ReceivedMessage &)> &matches,
                                                 std::chrono::milliseconds timeout = 5s);
    std::vector<ReceivedMessage> Messages(const std::string &topic = "") const;
    void Forget();

  private:
    struct Callbacks;
    friend struct Callbacks;

    ClientOptions options_;
    int port_;
    mosquitto *client_ = nullptr;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<ReceivedMessage> received_;
    std::vector<std::pair<std::string, int>> subscriptions_;
    int connectResult_ = -1;
    std::vector<int> subscribed_;              // message ids answered
    std::vector<std::pair<int, int>> acked_;  // message id, reason
};

// Sends a request to ROOT/request/<op> and waits for the answer of the same
// id on ROOT/response/<op>; the client must be subscribed to ROOT/response/#.
std::optional<nlohmann::json> Ask(TestClient &client, const std::string &root, const std::string &operation,
                                  nlohmann::json request, std::chrono::milliseconds timeout = 5s);

}  // namespace gatewaytest
