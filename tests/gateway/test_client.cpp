/*
 * Wraps a libmosquitto client whose network thread feeds callbacks, while the test's thread sends
 * and waits. The callbacks append answers, acknowledgements and messages to vectors guarded by
 * lock_ and notify changed_; the waiting methods search those vectors under the same lock. Since
 * results are stored and not just signalled, one that arrives before its wait begins is still
 * found. Connect has to come first, as it starts the network thread. Ask builds a request and
 * response exchange on top of Publish and WaitFor.
 */
#include "test_client.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace gatewaytest {

namespace {

// The process id keeps test programs running side by side apart, the counter the clients within
// one. A broker drops the older of two connections that use the same id.
std::string NewClientId() {
    static std::atomic<int> counter{0};
    return "ravo-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

// Plain static functions, as the C library needs, run on the network thread once it is started.
// Each gets its TestClient back from the object pointer that the constructor gave to
// mosquitto_new.
struct TestClient::Callbacks {
    static void Connect(mosquitto *client, void *object, int reason, int, const mosquitto_property *) {
        auto *self = static_cast<TestClient *>(object);
        std::vector<std::pair<std::string, int>> again;
        {
            std::lock_guard<std::mutex> hold(self->lock_);
            self->connectResult_ = reason;
            // Copied under the lock and used after its release, so that no library call is made
            // while lock_ is held. On a first connection the list is empty unless Subscribe was
            // called earlier.
            again = self->subscriptions_;
            self->changed_.notify_all();
        }
        if (reason != 0) return;
        for (const auto &[filter, qos] : again) mosquitto_subscribe_v5(client, nullptr, filter.c_str(), qos, 0, nullptr);
    }
    static void Subscribe(mosquitto *, void *object, int id, int, const int *, const mosquitto_property *) {
        auto *self = static_cast<TestClient *>(object);
        std::lock_guard<std::mutex> hold(self->lock_);
        self->subscribed_.push_back(id);
        self->changed_.notify_all();
    }
    static void Publish(mosquitto *, void *object, int id, int reason, const mosquitto_property *) {
        auto *self = static_cast<TestClient *>(object);
        std::lock_guard<std::mutex> hold(self->lock_);
        self->acked_.emplace_back(id, reason);
        self->changed_.notify_all();
    }
    static void Message(mosquitto *, void *object, const mosquitto_message *message,
                        const mosquitto_property *properties) {
        auto *self = static_cast<TestClient *>(object);
        ReceivedMessage received;
        received.received = std::chrono::steady_clock::now();
        received.topic = message->topic;
        // An empty message, such as one that clears a retained topic, leaves the payload an empty
        // string.
        if (message->payloadlen > 0)
            received.payload.assign(static_cast<const char *>(message->payload), static_cast<size_t>(message->payloadlen));
        received.retained = message->retain;
        void *data = nullptr;
        uint16_t length = 0;
        // The library hands out an allocated copy, which is ours to free. Without the property,
        // correlation stays unset, which differs from one that is set but empty.
        if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &data, &length, false)) {
            received.correlation = std::string(static_cast<const char *>(data), length);
            std::free(data);
        }
        std::lock_guard<std::mutex> hold(self->lock_);
        self->received_.push_back(std::move(received));
        self->changed_.notify_all();
    }
};

TestClient::TestClient(int port, ClientOptions options) : options_(std::move(options)), port_(port) {
    static std::once_flag once;
    // The library's global setup is shared by all clients of the process, so it runs once, and its
    // cleanup is left to the process's exit.
    std::call_once(once, [] {
        mosquitto_lib_init();
        std::atexit([] { mosquitto_lib_cleanup(); });
    });
    if (options_.clientId.empty()) options_.clientId = NewClientId();
    // A persistent session needs a clean start of false.
    client_ = mosquitto_new(options_.clientId.c_str(), !options_.persistentSession, this);
    // Has to be set before connecting; the properties used for session expiry, response topic and
    // correlation exist in MQTT 5 and not in 3.1.1.
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_v5_callback_set(client_, Callbacks::Connect);
    mosquitto_subscribe_v5_callback_set(client_, Callbacks::Subscribe);
    mosquitto_publish_v5_callback_set(client_, Callbacks::Publish);
    mosquitto_message_v5_callback_set(client_, Callbacks::Message);
    // A fixed wait of one second between attempts, without exponential growth, so a test that
    // restarts its broker gets the client back soon.
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    if (!options_.tlsCaFile.empty()) mosquitto_tls_set(client_, options_.tlsCaFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (!options_.username.empty())
        mosquitto_username_pw_set(client_, options_.username.c_str(), options_.password.c_str());
}

TestClient::~TestClient() {
    // Disconnecting lets the network thread finish, and loop_stop without force waits for that.
    // Only then may the client and the members its callbacks use go away.
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
}

bool TestClient::Connect(std::chrono::milliseconds timeout) {
    mosquitto_property *properties = nullptr;
    // In seconds, so the broker keeps the session for an hour. Without this property an MQTT 5
    // session ends with its connection, even when the clean start is false.
    if (options_.persistentSession) mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL, 3600);
    int rc = mosquitto_connect_bind_v5(client_, "127.0.0.1", port_, 10, nullptr, properties);
    mosquitto_property_free_all(&properties);
    if (rc != MOSQ_ERR_SUCCESS) return false;
    mosquitto_loop_start(client_);
    std::unique_lock<std::mutex> hold(lock_);
    // connectResult_ is -1 until the broker answers, so the wait ends on a refusal too: a reason
    // of 135 gives false at once, silence gives false after the timeout.
    changed_.wait_for(hold, timeout, [this] { return connectResult_ >= 0; });
    return connectResult_ == 0;
}

bool TestClient::Subscribe(const std::string &filter, int qos, std::chrono::milliseconds timeout) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Noted before the request is sent, so that a connection lost in between still leads to a
        // subscription when it returns. The entry stays when this call fails.
        subscriptions_.emplace_back(filter, qos);
    }
    int id = 0;
    if (mosquitto_subscribe_v5(client_, &id, filter.c_str(), qos, 0, nullptr) != MOSQ_ERR_SUCCESS) return false;
    std::unique_lock<std::mutex> hold(lock_);
    // The answer may have come before the lock was taken; the ids are checked before the first
    // sleep, so it is not missed.
    return changed_.wait_for(hold, timeout, [&] {
        for (int answered : subscribed_)
            if (answered == id) return true;
        return false;
    });
}

int TestClient::Publish(const std::string &topic, const std::string &payload, bool retain,
                        const std::optional<std::string> &responseTopic, const std::optional<std::string> &correlation,
                        std::chrono::milliseconds timeout) {
    mosquitto_property *properties = nullptr;
    if (responseTopic) mosquitto_property_add_string(&properties, MQTT_PROP_RESPONSE_TOPIC, responseTopic->c_str());
    // The protocol stores the length in 16 bits, so the correlation may have at most 65535 bytes.
    if (correlation)
        mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA, correlation->data(),
                                      static_cast<uint16_t>(correlation->size()));
    int id = 0;
    int rc = mosquitto_publish_v5(client_, &id, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                                  retain, properties);
    // The properties remain the caller's whether or not the publish was accepted, so they are
    // freed before the result is checked.
    mosquitto_property_free_all(&properties);
    if (rc != MOSQ_ERR_SUCCESS) return -1;
    std::unique_lock<std::mutex> hold(lock_);
    int reason = -1;
    // With (4, 0) and (5, 135) in acked_, the publish that got id 5 returns 135. If its id does
    // not turn up in time, reason keeps its -1.
    changed_.wait_for(hold, timeout, [&] {
        for (const auto &[answered, code] : acked_)
            if (answered == id) {
                reason = code;
                return true;
            }
        return false;
    });
    return reason;
}

std::optional<ReceivedMessage> TestClient::WaitFor(const std::function<bool(const ReceivedMessage &)> &matches,
                                                   std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    std::optional<ReceivedMessage> found;
    // matches runs with lock_ held, so it must not call methods of this client that lock it, such
    // as Messages or Forget. Messages from before the call count as well; call Forget first to
    // wait for a new one.
    changed_.wait_for(hold, timeout, [&] {
        for (const ReceivedMessage &message : received_)
            if (matches(message)) {
                found = message;
                return true;
            }
        return false;
    });
    return found;
}

std::optional<ReceivedMessage> TestClient::WaitForLatest(const std::string &topic,
                                                         const std::function<bool(const ReceivedMessage &)> &matches,
                                                         std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    std::optional<ReceivedMessage> found;
    changed_.wait_for(hold, timeout, [&] {
        for (auto it = received_.rbegin(); it != received_.rend(); ++it)
            if (it->topic == topic) {
                // The newest message on the topic decides alone. After "on" and then "off", a wait
                // for "on" goes on until another "on" arrives, where WaitFor would return the
                // earlier one.
                if (!matches(*it)) return false;
                found = *it;
                return true;
            }
        return false;
    });
    return found;
}

std::vector<ReceivedMessage> TestClient::Messages(const std::string &topic) const {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<ReceivedMessage> list;
    for (const ReceivedMessage &message : received_)
        if (topic.empty() || message.topic == topic) list.push_back(message);
    return list;
}

void TestClient::Forget() {
    std::lock_guard<std::mutex> hold(lock_);
    // Subscriptions and acknowledgements are kept; just the messages go.
    received_.clear();
}

std::optional<nlohmann::json> Ask(TestClient &client, const std::string &root, const std::string &operation,
                                  nlohmann::json request, std::chrono::milliseconds timeout) {
    static std::atomic<int> counter{0};
    // A caller's own id is kept. A null request becomes an object here, so the first one sent
    // without an id goes out as {"id":"ask-1"}.
    if (!request.contains("id")) request["id"] = "ask-" + std::to_string(++counter);
    const nlohmann::json id = request["id"];
    const std::string responseTopic = root + "/response/" + operation;
    // A positive reason code does not end the call; if no answer follows, the wait below runs out
    // and gives nullopt.
    if (client.Publish(root + "/request/" + operation, request.dump()) < 0) return std::nullopt;
    auto answer = client.WaitFor(
        [&](const ReceivedMessage &message) {
            if (message.topic != responseTopic) return false;
            nlohmann::json answer = message.Json();
            // Json yields a discarded value instead of throwing on text that is not JSON, and
            // is_object turns that away before the id is looked up.
            return answer.is_object() && answer.contains("id") && answer["id"] == id;
        },
        timeout);
    if (!answer) return std::nullopt;
    return answer->Json();
}

}  // namespace gatewaytest
