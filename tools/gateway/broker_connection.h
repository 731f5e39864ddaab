// One MQTT 5 connection to the broker, kept up by its own thread: it connects,
// and after a refusal or a lost connection connects again, waiting between
// tries from `retryMin` doubling up to `retryMax`. The last will (when set) is
// sent retained with QoS 1, so the broker publishes it when the connection
// ends without a clean stop. The password is handed to libmosquitto and not
// kept; no message names it.
//
// The handlers run on the connection's thread; they may publish and
// subscribe. Publish, Subscribe and Connected may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "broker_url.h"
#include "bus_result.h"
#include "log.h"

struct mosquitto;

namespace ravo_gateway {

struct BrokerSettings {
    BrokerUrl url;
    std::string clientId;
    std::string username;                 // empty: none
    std::optional<std::string> password;  // only with a username
    std::string tlsCaFile;                // for mqtts: the CA file; empty: the system's
    std::string tlsCertFile, tlsKeyFile;  // a client certificate, both or neither
    std::string willTopic, willPayload;   // empty topic: no last will
    int keepAliveSeconds = 30;
    std::chrono::milliseconds retryMin{500};
    std::chrono::milliseconds retryMax{30000};
};

struct IncomingMessage {
    std::string topic;
    std::string payload;
    std::optional<std::string> responseTopic;  // MQTT 5 response topic
    std::optional<std::string> correlation;    // MQTT 5 correlation data
};

struct BrokerHandlers {
    std::function<void()> connected;
    std::function<void(const std::string &why)> disconnected;
    std::function<void(const IncomingMessage &)> message;
    // A message published with QoS 1 was acknowledged; its message id.
    std::function<void(int)> delivered;
};

class BrokerConnection {
  public:
    // Refuses settings libmosquitto does not take (TLS files unreadable, ...).
    static BusResult<std::unique_ptr<BrokerConnection>> Create(BrokerSettings settings, BrokerHandlers handlers,
                                                               LogSink log);
    ~BrokerConnection();
    BrokerConnection(const BrokerConnection &) = delete;
    BrokerConnection &operator=(const BrokerConnection &) = delete;

    // Starts the thread, which connects in the background.
    void Start();
    // Ends the connection cleanly, the last will included when withWill
    // (MQTT 5 lets a client ask for it), and the thread.
    void Stop(bool withWill);

    bool Connected() const { return connected_; }
    // False when not connected or libmosquitto refused; *messageId for QoS 1.
    bool Publish(const std::string &topic, const std::string &payload, int qos, bool retain,
                 const std::optional<std::string> &correlation = std::nullopt, int *messageId = nullptr);
    // A request: QoS 1, with the MQTT 5 response topic and correlation data.
    bool PublishRequest(const std::string &topic, const std::string &payload, const std::string &responseTopic,
                        const std::string &correlation);
    // Publishes with QoS 1 and waits until the broker acknowledged it: true
    // when it did within timeout. Not from a handler.
    bool PublishAndWait(const std::string &topic, const std::string &payload, bool retain,
                        std::chrono::milliseconds timeout);
    bool Subscribe(const std::string &filter, int qos);
    // True when topic is one a message may be published to.
    static bool IsPublishTopic(const std::string &topic);

  private:
    BrokerConnection(BrokerSettings settings, BrokerHandlers handlers, LogSink log);
    BusStatus Configure();
    bool PublishWith(const std::string &topic, const std::string &payload, int qos, bool retain,
                     const std::optional<std::string> &responseTopic, const std::optional<std::string> &correlation,
                     int *messageId);
    void Run();
    void WaitBeforeRetry(std::chrono::milliseconds delay);

    // libmosquitto's callbacks, which pass on to the handlers.
    struct Callbacks;
    friend struct Callbacks;

    BrokerSettings settings_;
    BrokerHandlers handlers_;
    LogSink log_;
    mosquitto *client_ = nullptr;
    std::atomic<bool> connected_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> accepted_{false};  // the broker accepted the present connection
    std::atomic<std::chrono::steady_clock::time_point> stopDeadline_{};
    std::mutex deliveryLock_;
    std::condition_variable deliveryChanged_;
    std::set<int> awaited_;  // message ids PublishAndWait waits for
    std::mutex waitLock_;
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace ravo_gateway
