/*
 * Sends requests to one gateway through an MQTT broker and hands its answers and events to the
 * calling threads. Connect builds the client, starts the broker connection and returns the client
 * only once the gateway's state reads "online". The connection's handlers store states, answers
 * and events under lock_ and signal changed_; Ask and NextEvent sleep on changed_ until what they
 * wait for is there. Ask ties an answer to its request by the correlation text, so answers may
 * come in any order.
 */
#include "remote_client.h"

#include <unistd.h>

#include <atomic>
#include <random>

#include "topics.h"

namespace ravo_gateway {

namespace {

using nlohmann::json;

// Bounds the memory of a client that reads events slowly: with 10000 unread, OnMessage drops the
// oldest for each new one, which a reader sees as a gap in "seq".
constexpr size_t kMaxEventsKept = 10000;
// How long Connect waits for the gateway's retained state once connected.
constexpr std::chrono::milliseconds kStateWait{2000};

// The id also ends the response topic, so two clients with the same id would receive each other's
// answers, and an MQTT broker closes the older of two connections that share one. The pid
// separates processes, the counter separates clients within a process, and the random part helps
// where two hosts have the same pid.
std::string NewClientId() {
    std::random_device random;
    static std::atomic<unsigned> counter{0};
    return "ravo-remote-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
           std::to_string(random() % 1000000);
}

}  // namespace

BusResult<RemoteSettings> ParseRemoteUrl(const std::string &text) {
    BusResult<BrokerUrl> url = ParseBrokerUrl(text);
    if (!url) return url.error();
    const std::string &path = url.value().path;
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos)
        return Refusal(ErrorCategory::BadArgument,
                       "--remote: give mqtt://HOST[:PORT]/PREFIX/NAME, the gateway's topic prefix and name");
    // Only the last slash splits: "home/cellar/gw1" has it at 11, which gives the prefix
    // "home/cellar" and the name "gw1". The root keeps the whole path.
    const std::string prefix = path.substr(0, slash), name = path.substr(slash + 1);
    if (BusStatus checked = CheckTopicPrefix(prefix); !checked) return checked.error();
    if (BusStatus checked = CheckGatewayName(name); !checked) return checked.error();
    RemoteSettings settings;
    settings.broker.url = url.value();
    settings.root = path;
    return settings;
}

// responseTopic_ reads settings_ and clientId_, so the class must go on declaring those two before
// it: members are initialized in the order of declaration.
RemoteClient::RemoteClient(RemoteSettings settings)
    : settings_(std::move(settings)), clientId_(NewClientId()),
      responseTopic_(settings_.root + "/response/client/" + clientId_) {}

RemoteClient::~RemoteClient() {
    if (broker_) broker_->Stop(false);
}

BusResult<std::unique_ptr<RemoteClient>> RemoteClient::Connect(RemoteSettings settings) {
    std::unique_ptr<RemoteClient> client(new RemoteClient(std::move(settings)));
    // The handlers keep this raw pointer. It stays valid when the unique_ptr is moved out to the
    // caller, because the client itself does not move.
    RemoteClient *self = client.get();
    BrokerSettings broker = client->settings_.broker;
    broker.clientId = client->clientId_;
    // A client that cannot connect says so at once instead of trying on.
    broker.retryMin = broker.retryMax = client->settings_.connectTimeout;
    BrokerHandlers handlers;
    handlers.connected = [self] { self->OnConnected(); };
    handlers.message = [self](const IncomingMessage &message) { self->OnMessage(message); };
    auto connection = BrokerConnection::Create(std::move(broker), std::move(handlers),
                                               [self](LogLevel level, const std::string &text) { self->OnLog(level, text); });
    if (!connection) return connection.error();
    // OnConnected subscribes through broker_, so the member has to be set before Start can lead to
    // that handler.
    client->broker_ = std::move(connection.value());
    client->broker_->Start();

    const std::string address = client->settings_.broker.url.host + ":" + std::to_string(client->settings_.broker.url.port);
    // Declared after client, so on a refusal below the lock is released before the client and its
    // mutex are destroyed.
    std::unique_lock<std::mutex> hold(client->lock_);
    const auto connectBy = std::chrono::steady_clock::now() + client->settings_.connectTimeout;
    client->changed_.wait_until(hold, connectBy, [&] { return client->broker_->Connected() || !client->lastProblem_.empty(); });
    // A logged problem also ends the wait above, so the connection is asked again: a warning on a
    // connection that stands is no refusal.
    if (!client->broker_->Connected()) {
        std::string why = client->lastProblem_.empty() ? "no answer" : client->lastProblem_;
        return Refusal(ErrorCategory::BusError, "no connection to the broker at " + address + ": " + why);
    }
    client->changed_.wait_for(hold, kStateWait, [&] { return client->gatewayState_.has_value(); });
    const std::string &root = client->settings_.root;
    if (!client->gatewayState_)
        return Refusal(ErrorCategory::NoDevice, "no gateway " + root + " is known to the broker at " + address);
    if (*client->gatewayState_ != "online")
        return Refusal(ErrorCategory::BusError, "the gateway " + root + " is " + *client->gatewayState_);
    hold.unlock();
    return client;
}

void RemoteClient::OnLog(LogLevel level, const std::string &text) {
    if (level != LogLevel::Error && level != LogLevel::Warning) return;
    std::lock_guard<std::mutex> hold(lock_);
    // "no connection to the broker at HOST:PORT (WHY); trying again ..."
    const size_t open = text.find(" ("), close = text.rfind(')');
    // For "x (refused)" open is 1 and close is 10, so substr(3, 7) keeps "refused". Text without
    // such a pair of brackets is kept whole.
    lastProblem_ = open != std::string::npos && close != std::string::npos && close > open
                       ? text.substr(open + 2, close - open - 2)
                       : text;
    changed_.notify_all();
}

void RemoteClient::OnConnected() {
    // The response topic comes before the state: Connect returns only after a state has arrived,
    // so this subscription has been requested before a caller can Ask.
    broker_->Subscribe(responseTopic_, 1);
    broker_->Subscribe(settings_.root + "/state", 1);
    if (settings_.events) broker_->Subscribe(settings_.root + "/event", 1);
}

void RemoteClient::OnMessage(const IncomingMessage &message) {
    std::lock_guard<std::mutex> hold(lock_);
    if (message.topic == settings_.root + "/state") {
        gatewayState_ = message.payload;
    } else if (message.topic == responseTopic_ && message.correlation) {
        auto found = waiting_.find(*message.correlation);
        if (found == waiting_.end() || found->second) return;  // not asked, or answered already
        // Parsing without exceptions keeps a malformed payload from throwing into the connection's
        // handler. Storing an empty object for it still ends the wait in Ask.
        json answer = json::parse(message.payload, nullptr, false);
        found->second = answer.is_object() ? answer : json::object();
    } else if (message.topic == settings_.root + "/event") {
        json event = json::parse(message.payload, nullptr, false);
        if (!event.is_object()) return;
        if (events_.size() == kMaxEventsKept) events_.pop_front();
        events_.push_back(std::move(event));
    } else {
        return;
    }
    changed_.notify_all();
}

BusResult<json> RemoteClient::Ask(const std::string &operation, json fields) {
    std::unique_lock<std::mutex> hold(lock_);
    const uint64_t id = ++nextId_;
    const std::string correlation = std::to_string(id);
    fields["id"] = id;
    // The empty entry must exist before the request goes out, or OnMessage would drop a quick
    // answer as not asked for. The lock is released while publishing so that the handlers can run
    // meanwhile.
    waiting_[correlation] = std::nullopt;
    const std::string request = fields.dump();
    hold.unlock();
    const bool sent = broker_->PublishRequest(settings_.root + "/request/" + operation, request, responseTopic_,
                                              correlation);
    hold.lock();
    auto answered = [&] { return waiting_[correlation].has_value(); };
    if (sent) changed_.wait_for(hold, settings_.answerTimeout, answered);
    std::optional<json> answer = std::move(waiting_[correlation]);
    // Erased on every outcome below, so an answer that comes after the timeout finds no entry and
    // is dropped.
    waiting_.erase(correlation);
    if (!sent) return Refusal(ErrorCategory::BusError, "the request could not be sent: the broker connection is lost");
    if (!answer)
        return Refusal(ErrorCategory::Timeout, "no answer from the gateway " + settings_.root + " within " +
                                                   std::to_string(settings_.answerTimeout.count() / 1000) + " s");
    if (answer->contains("error")) {
        if (std::optional<GatewayError> error = ErrorFromJson((*answer)["error"])) return *error;
        return Refusal(ErrorCategory::Other, "the gateway's answer holds an error of another form");
    }
    answer->erase("id");
    return *answer;
}

std::optional<json> RemoteClient::NextEvent(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    // Ask and NextEvent share changed_, so a wake-up may be meant for another thread; the
    // predicate sends this one back to waiting while no event is queued.
    if (!changed_.wait_for(hold, timeout, [&] { return !events_.empty(); })) return std::nullopt;
    json event = std::move(events_.front());
    events_.pop_front();
    return event;
}

}  // namespace ravo_gateway
