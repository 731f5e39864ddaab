/*
 * Runs a libmosquitto client on one thread and turns its callbacks into calls of the handlers.
 * Create configures the client before a thread exists, Start launches Run, and Run connects, loops
 * and waits in turn until Stop sets stopping_. Other threads hand messages to libmosquitto, and
 * Run's loop sends them. Atomics carry the connection's state between the threads, deliveryLock_
 * ties awaited_ to the acknowledgements, and waitLock_ serves only to cut a retry wait short.
 */
#include "broker_connection.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ravo_gateway {

namespace {

// How long a stop waits for the last messages and the disconnection to go out.
constexpr std::chrono::seconds kStopTime{2};

// Connections may be created from several threads: call_once makes the later ones wait until the
// library is initialised. The cleanup is registered only after that.
void InitialiseLibraryOnce() {
    static std::once_flag once;
    // The library's process-wide state (TLS included) is released at exit.
    std::call_once(once, [] {
        mosquitto_lib_init();
        std::atexit([] { mosquitto_lib_cleanup(); });
    });
}

std::string ErrorText(int code) { return mosquitto_strerror(code); }

}  // namespace

// libmosquitto takes plain function pointers, so these are static and find their connection
// through object, the `this` that Configure gave to mosquitto_new.
struct BrokerConnection::Callbacks {
    static void Connect(mosquitto *, void *object, int reason, int, const mosquitto_property *) {
        auto *self = static_cast<BrokerConnection *>(object);
        // A refusal leaves accepted_ false, so Run goes on lengthening its retry delay.
        if (reason != 0) {
            self->log_(LogLevel::Error, "the broker refused the connection: " +
                                            std::string(mosquitto_reason_string(reason)));
            return;
        }
        // Set before the handler runs: PublishWith refuses while connected_ is false, and the
        // handler may want to publish at once.
        self->connected_ = true;
        self->accepted_ = true;
        self->log_(LogLevel::Info, "connected to the broker at " + self->settings_.url.host + ":" +
                                       std::to_string(self->settings_.url.port));
        if (self->handlers_.connected) self->handlers_.connected();
    }

    static void Disconnect(mosquitto *, void *object, int reason, const mosquitto_property *) {
        auto *self = static_cast<BrokerConnection *>(object);
        // Both libmosquitto and Run call this for the same connection. The exchange lets only the
        // first call through, so the handler hears of each end once, and not at all of a
        // connection the broker never accepted.
        if (!self->connected_.exchange(false)) return;
        const std::string why = reason == 0 ? "disconnected" : ErrorText(reason);
        if (self->handlers_.disconnected) self->handlers_.disconnected(why);
    }

    static void Message(mosquitto *, void *object, const mosquitto_message *message,
                        const mosquitto_property *properties) {
        auto *self = static_cast<BrokerConnection *>(object);
        IncomingMessage incoming;
        incoming.topic = message->topic ? message->topic : "";
        if (message->payload && message->payloadlen > 0)
            incoming.payload.assign(static_cast<const char *>(message->payload),
                                    static_cast<size_t>(message->payloadlen));
        // The property reader allocates a copy that the caller must free. Without the property it
        // returns false and responseTopic stays unset.
        char *responseTopic = nullptr;
        if (mosquitto_property_read_string(properties, MQTT_PROP_RESPONSE_TOPIC, &responseTopic, false)) {
            incoming.responseTopic = responseTopic;
            std::free(responseTopic);
        }
        void *correlation = nullptr;
        uint16_t length = 0;
        if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &correlation, &length, false)) {
            // Correlation data is binary and may hold zero bytes, so the length is given instead
            // of relying on a terminator.
            incoming.correlation = std::string(static_cast<const char *>(correlation), length);
            std::free(correlation);
        }
        if (self->handlers_.message) self->handlers_.message(incoming);
    }

    static void Publish(mosquitto *, void *object, int messageId, int, const mosquitto_property *) {
        auto *self = static_cast<BrokerConnection *>(object);
        {
            // The lock covers only awaited_ and is released before the handler, so a slow handler
            // does not hold up the thread waiting in PublishAndWait.
            std::lock_guard<std::mutex> hold(self->deliveryLock_);
            if (self->awaited_.erase(messageId) != 0) self->deliveryChanged_.notify_all();
        }
        if (self->handlers_.delivered) self->handlers_.delivered(messageId);
    }
};

BrokerConnection::BrokerConnection(BrokerSettings settings, BrokerHandlers handlers, LogSink log)
    : settings_(std::move(settings)), handlers_(std::move(handlers)), log_(std::move(log)) {}

BusResult<std::unique_ptr<BrokerConnection>> BrokerConnection::Create(BrokerSettings settings,
                                                                      BrokerHandlers handlers, LogSink log) {
    InitialiseLibraryOnce();
    std::unique_ptr<BrokerConnection> connection(
        new BrokerConnection(std::move(settings), std::move(handlers), std::move(log)));
    // On failure the half-made connection is destroyed on return. No thread has been started by
    // then, so its Stop has none to join.
    BusStatus configured = connection->Configure();
    if (!configured) return configured.error();
    return connection;
}

BusStatus BrokerConnection::Configure() {
    auto failed = [](const std::string &what, int code) {
        return Refusal(ErrorCategory::BadArgument, what + ": " + ErrorText(code));
    };
    // The client keeps `this` for the callbacks, so the object must not move; it lives on the heap
    // and cannot be copied. The true asks for a clean session.
    client_ = mosquitto_new(settings_.clientId.c_str(), true, this);
    if (client_ == nullptr) return Refusal(ErrorCategory::BadArgument, "cannot make an MQTT client");
    // Must be set before connecting, as the version goes out with the connect packet. Response
    // topics and correlation data exist only in MQTT 5.
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // Tells the library that other threads call it while our own thread runs mosquitto_loop.
    mosquitto_threaded_set(client_, true);
    // Requests and answers are small: send each at once.
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_v5_callback_set(client_, Callbacks::Connect);
    mosquitto_disconnect_v5_callback_set(client_, Callbacks::Disconnect);
    mosquitto_message_v5_callback_set(client_, Callbacks::Message);
    mosquitto_publish_v5_callback_set(client_, Callbacks::Publish);
    int rc;
    if (!settings_.username.empty()) {
        rc = mosquitto_username_pw_set(client_, settings_.username.c_str(),
                                       settings_.password ? settings_.password->c_str() : nullptr);
        // The client keeps its own copy; this one is wiped.
        if (settings_.password) {
            std::fill(settings_.password->begin(), settings_.password->end(), '\0');
            settings_.password.reset();
        }
        // Looked at only after the password is dropped from the settings, so that happens on
        // failure too.
        if (rc != MOSQ_ERR_SUCCESS) return failed("the broker credentials", rc);
    }
    if (settings_.url.tls) {
        const char *caFile = settings_.tlsCaFile.empty() ? nullptr : settings_.tlsCaFile.c_str();
        // mosquitto_tls_set needs a CA file or a CA directory; the directory is given only when no
        // file is named.
        const char *caPath = caFile ? nullptr : "/etc/ssl/certs";
        rc = mosquitto_tls_set(client_, caFile, caPath,
                               settings_.tlsCertFile.empty() ? nullptr : settings_.tlsCertFile.c_str(),
                               settings_.tlsKeyFile.empty() ? nullptr : settings_.tlsKeyFile.c_str(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) return failed("the TLS files", rc);
    }
    if (!settings_.willTopic.empty()) {
        // The will travels in the connect packet, so it has to be set before Run connects.
        rc = mosquitto_will_set_v5(client_, settings_.willTopic.c_str(), static_cast<int>(settings_.willPayload.size()),
                                   settings_.willPayload.data(), 1, true, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) return failed("the last will", rc);
    }
    return Done{};
}

// Stop joins the thread first, because Run and the callbacks use client_ until they end. After an
// earlier Stop this one changes nothing, and that call's choice about the will stands.
BrokerConnection::~BrokerConnection() {
    Stop(false);
    if (client_ != nullptr) mosquitto_destroy(client_);
}

// stopping_ is never cleared, so a thread started after Stop would end at once: a stopped
// connection is not used again.
void BrokerConnection::Start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

// Must not be called from a handler: handlers run on thread_, which cannot join itself.
void BrokerConnection::Stop(bool withWill) {
    if (stopping_) {
        if (thread_.joinable()) thread_.join();
        return;
    }
    // Written before stopping_, since Run reads the deadline only once stopping_ is true. The
    // other way round, Run could see the initial time point, long past, and leave the loop with
    // messages unsent.
    stopDeadline_ = std::chrono::steady_clock::now() + kStopTime;
    stopping_ = true;
    // The thread sends what is queued, this last, and then sees the
    // connection end.
    mosquitto_disconnect_v5(client_, withWill ? MQTT_RC_DISCONNECT_WITH_WILL_MSG : MQTT_RC_NORMAL_DISCONNECTION,
                            nullptr);
    {
        // Taking the lock after setting stopping_ closes the gap between the waiter's check and
        // its sleep. Without it the wake could be missed and the join would last the whole retry
        // delay.
        std::lock_guard<std::mutex> hold(waitLock_);
        wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

void BrokerConnection::WaitBeforeRetry(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> hold(waitLock_);
    wake_.wait_for(hold, delay, [this] { return stopping_.load(); });
}

void BrokerConnection::Run() {
    const std::string address = settings_.url.host + ":" + std::to_string(settings_.url.port);
    std::chrono::milliseconds delay = settings_.retryMin;
    // Stays false while the first connect fails, so every such try passes the address again.
    bool addressSet = false;
    while (!stopping_) {
        // The first call sets the address; later ones connect to it again.
        int rc = addressSet ? mosquitto_reconnect(client_)
                            : mosquitto_connect_bind_v5(client_, settings_.url.host.c_str(), settings_.url.port,
                                                        settings_.keepAliveSeconds, nullptr, nullptr);
        if (rc == MOSQ_ERR_SUCCESS) {
            addressSet = true;
            // Success so far means only that the connect call worked; the broker's answer arrives
            // inside the loop, where Callbacks::Connect sets this.
            accepted_ = false;
            // Each round waits up to 100 ms for traffic. After Stop the loop goes on, so that
            // queued messages and the disconnection still leave, until the library reports an end
            // or the deadline passes.
            while (rc == MOSQ_ERR_SUCCESS && !(stopping_ && std::chrono::steady_clock::now() > stopDeadline_.load()))
                rc = mosquitto_loop(client_, 100, 1);
            // Whatever ended the loop, the connection is gone.
            Callbacks::Disconnect(client_, this, rc == MOSQ_ERR_SUCCESS ? 0 : rc, nullptr);
            // Only an accepted connection resets the delay. A broker that answers but refuses the
            // login is retried ever more slowly.
            if (accepted_) delay = settings_.retryMin;
        }
        if (stopping_) break;
        log_(LogLevel::Warning, "no connection to the broker at " + address + " (" + ErrorText(rc) +
                                    "); trying again in " + std::to_string(delay.count()) + " ms");
        WaitBeforeRetry(delay);
        // With the default settings the waits are 500, 1000, 2000, 4000, 8000, 16000 and then
        // 30000 ms, as 32000 is cut to retryMax.
        delay = std::min(delay * 2, settings_.retryMax);
    }
}

bool BrokerConnection::Publish(const std::string &topic, const std::string &payload, int qos, bool retain,
                               const std::optional<std::string> &correlation, int *messageId) {
    return PublishWith(topic, payload, qos, retain, std::nullopt, correlation, messageId);
}

bool BrokerConnection::PublishRequest(const std::string &topic, const std::string &payload,
                                      const std::string &responseTopic, const std::string &correlation) {
    return PublishWith(topic, payload, 1, false, responseTopic, correlation, nullptr);
}

bool BrokerConnection::PublishWith(const std::string &topic, const std::string &payload, int qos, bool retain,
                                   const std::optional<std::string> &responseTopic,
                                   const std::optional<std::string> &correlation, int *messageId) {
    // While offline nothing is handed to libmosquitto; the caller learns it from false and must
    // publish again itself.
    if (!connected_) return false;
    mosquitto_property *properties = nullptr;
    // An absent option adds no property. The first failure ends the chain, and the list is freed
    // below with whatever it already holds.
    const bool made =
        (!correlation || mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA, correlation->data(),
                                                       static_cast<uint16_t>(correlation->size())) ==
                             MOSQ_ERR_SUCCESS) &&
        (!responseTopic || mosquitto_property_add_string(&properties, MQTT_PROP_RESPONSE_TOPIC,
                                                         responseTopic->c_str()) == MOSQ_ERR_SUCCESS);
    if (!made) {
        mosquitto_property_free_all(&properties);
        return false;
    }
    int id = 0;
    int rc = mosquitto_publish_v5(client_, &id, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                                  retain, properties);
    // The list still belongs to this function after the publish, so it is freed whether or not
    // that succeeded.
    mosquitto_property_free_all(&properties);
    if (messageId) *messageId = id;
    return rc == MOSQ_ERR_SUCCESS;
}

bool BrokerConnection::PublishAndWait(const std::string &topic, const std::string &payload, bool retain,
                                      std::chrono::milliseconds timeout) {
    // Held from before the publish until the wait releases it. An acknowledgement arriving at once
    // blocks in Callbacks::Publish until the id is in awaited_; otherwise its erase would find
    // nothing and this call would run into the timeout. From a handler it would also time out, as
    // the thread that reads acknowledgements would be the one waiting.
    std::unique_lock<std::mutex> hold(deliveryLock_);
    int messageId = 0;
    if (!Publish(topic, payload, 1, retain, std::nullopt, &messageId)) return false;
    awaited_.insert(messageId);
    const bool delivered =
        deliveryChanged_.wait_for(hold, timeout, [&] { return awaited_.count(messageId) == 0; });
    // After a timeout the id is still in the set and must go, because message ids are reused. The
    // message itself is not withdrawn and may yet be delivered.
    awaited_.erase(messageId);
    return delivered;
}

// True means the request was taken, not that the broker granted it. With a clean session the
// broker forgets subscriptions when the connection ends, so they have to be made again after each
// connect, for which the connected handler is the place.
bool BrokerConnection::Subscribe(const std::string &filter, int qos) {
    return mosquitto_subscribe_v5(client_, nullptr, filter.c_str(), qos, 0, nullptr) == MOSQ_ERR_SUCCESS;
}

bool BrokerConnection::IsPublishTopic(const std::string &topic) {
    // The first check refuses the wildcards '+' and '#', which belong only in subscription
    // filters; the second refuses text that is not valid UTF-8.
    return mosquitto_pub_topic_check2(topic.c_str(), topic.size()) == MOSQ_ERR_SUCCESS &&
           mosquitto_validate_utf8(topic.c_str(), static_cast<int>(topic.size())) == MOSQ_ERR_SUCCESS;
}

}  // namespace ravo_gateway
