/*
 * Keeps a picture of the devices on the bus, publishes it to an MQTT broker and runs requests that
 * arrive from there. The bus thread does all the bus work: it opens the port, looks at the bus at
 * intervals and executes queued requests between looks. Broker callbacks parse and queue requests
 * and send waiting events onward. Both sides share the device lists, the events and the port error
 * under lock_, which methods ending in Locked expect their caller to hold. Create must succeed
 * before Start, and Stop joins the bus thread before the farewell messages.
 */
#include "gateway.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "device_number.h"
#include "discovery.h"
#include "records.h"
#include "request_runner.h"

namespace ravo_gateway {

namespace {

using nlohmann::json;

// The zeroed buffer is one byte longer than the size passed on, so even a name cut to fit stays
// terminated.
std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "host";
    return name;
}

// MQTT allows longer response topics; these bound what a request may ask.
constexpr size_t kMaxResponseTopicLength = 1024;
// Longer correlation data is left out of the reply, and the request still runs.
constexpr size_t kMaxCorrelationLength = 1024;
// How long a stop waits for the broker to take each of its last messages.
constexpr std::chrono::seconds kLastWordsTime{2};

}  // namespace

BusResult<std::unique_ptr<Gateway>> Gateway::Create(GatewayOptions options, GatewayBus &bus, LogSink log) {
    // An empty name is filled in before the checks, so a name made from the host name must pass
    // them too.
    if (options.name.empty()) options.name = NameFromHostName(HostName());
    BusStatus checked = CheckGatewayName(options.name);
    if (checked) checked = CheckTopicPrefix(options.prefix);
    if (!checked) return checked.error();
    if (options.discoveryPrefix && !CheckTopicPrefix(*options.discoveryPrefix))
        return Refusal(ErrorCategory::BadArgument, "the discovery prefix must be names of A-Z, a-z, 0-9, '.', '_' "
                                                   "and '-' joined by '/'");
    if (options.interval.count() < 1) return Refusal(ErrorCategory::BadArgument, "the interval must be at least 1 ms");
    // The gateway exists before its broker connection because the handlers below keep a bare
    // pointer to it. Moving the unique_ptr out to the caller does not change that address.
    std::unique_ptr<Gateway> gateway(new Gateway(std::move(options), bus, std::move(log)));

    // The copy must come before the reset: it carries the password to the connection, while the
    // options kept for the gateway's life no longer hold one.
    BrokerSettings settings = gateway->options_.broker;
    gateway->options_.broker.password.reset();
    settings.clientId = "ravo-gateway:" + gateway->topics_.root();
    // The will lets the broker announce offline when the connection breaks without a proper end.
    // It uses the same topic and text as the farewell in Stop, so subscribers need to watch one
    // topic.
    settings.willTopic = gateway->topics_.state();
    settings.willPayload = "offline";
    Gateway *self = gateway.get();
    BrokerHandlers handlers;
    handlers.connected = [self] { self->OnConnected(); };
    handlers.disconnected = [self](const std::string &why) { self->OnDisconnected(why); };
    handlers.message = [self](const IncomingMessage &message) { self->OnMessage(message); };
    handlers.delivered = [self](int messageId) { self->OnDelivered(messageId); };
    auto broker = BrokerConnection::Create(std::move(settings), std::move(handlers), gateway->log_);
    if (!broker) return broker.error();
    gateway->broker_ = std::move(broker.value());
    return gateway;
}

Gateway::Gateway(GatewayOptions options, GatewayBus &bus, LogSink log)
    : options_(std::move(options)),
      bus_(bus),
      log_(std::move(log)),
      topics_(options_.prefix, options_.name),
      events_(options_.eventQueueCapacity),
      started_(UtcTimeText()) {
    requests_ = std::make_unique<RequestQueue>(
        [this](const PendingRequest &pending) {
            std::string text = "no answer within " + std::to_string(options_.requestDeadline.count()) + " ms";
            // The deadline ends the wait for an answer, not the work on the bus. A change already
            // under way goes on, so the caller must not take a timeout to mean that nothing was
            // written.
            if (IsChange(pending.request().operation)) text += "; the change may still be made";
            Answer(pending.reply(), pending.request().id, Refusal(ErrorCategory::Timeout, text));
        },
        options_.maxWaitingRequests);
}

Gateway::~Gateway() { Stop(); }

void Gateway::Start() {
    log_(LogLevel::Info, "gateway " + topics_.root() + (options_.allowWrites ? ", writes allowed" : ", read only"));
    broker_->Start();
    busThread_ = std::thread([this] { RunBus(); });
}

void Gateway::Stop() {
    // Only the first call does the work, so the destructor may follow an explicit Stop.
    if (stopping_.exchange(true)) return;
    // The bus thread may be waiting in Take, so the queue is stopped before the join. The join
    // must precede the offline messages, or that thread could still publish an online detail after
    // them.
    requests_->Stop();
    if (busThread_.joinable()) busThread_.join();
    // The last words are acknowledged before the connection ends; the lock
    // is not held meanwhile, so acknowledgements of events can go on.
    std::string detail;
    {
        std::lock_guard<std::mutex> hold(lock_);
        detail = DetailLocked("offline").dump();
    }
    broker_->PublishAndWait(topics_.stateDetail(), detail, true, kLastWordsTime);
    broker_->PublishAndWait(topics_.state(), "offline", true, kLastWordsTime);
    broker_->Stop(false);
    log_(LogLevel::Info, "gateway " + topics_.root() + " stopped");
}

GatewayCounters Gateway::counters() const {
    std::lock_guard<std::mutex> hold(lock_);
    return {eventSeq_, events_.size(), events_.dropped(), connections_};
}

// --- broker side -------------------------------------------------------------

void Gateway::OnConnected() {
    // This runs on each new connection: the request subscription is renewed, the retained records
    // are sent afresh, and then events that waited during the outage follow.
    std::lock_guard<std::mutex> hold(lock_);
    ++connections_;
    if (!broker_->Subscribe(topics_.requestFilter(), 1))
        log_(LogLevel::Error, "cannot subscribe to " + topics_.requestFilter());
    PublishAllLocked();
    SendEventsLocked();
}

void Gateway::OnDisconnected(const std::string &why) {
    if (stopping_) return;  // the stop ends the connection itself
    log_(LogLevel::Warning, "lost the broker connection: " + why);
}

void Gateway::OnMessage(const IncomingMessage &message) {
    // A request becomes a reply address first, then a parsed request, then a queue entry. With the
    // address known early, each later refusal can be answered.
    std::optional<std::string> operation = topics_.RequestOperation(message.topic);
    if (!operation) return;
    ReplyAddress reply;
    if (message.responseTopic && IsAcceptableResponseTopic(*message.responseTopic)) {
        // A missing or refused response topic falls back to the gateway's own response topic for
        // the operation. That works only when the operation is a single topic segment, since it
        // becomes part of the topic.
        reply.topic = *message.responseTopic;
    } else if (IsTopicSegment(*operation)) {
        reply.topic = topics_.response(*operation);
    } else {
        log_(LogLevel::Debug, "a request on a topic the gateway cannot answer on was dropped");
        return;
    }
    if (message.correlation && message.correlation->size() <= kMaxCorrelationLength)
        reply.correlation = message.correlation;

    // Kept apart from the request so that a refusal can carry it, even after the request has been
    // moved into the queue. It stays null when parsing sets none.
    json id;
    BusResult<Request> request = ParseRequest(*operation, message.payload, options_.allowWrites, &id);
    if (!request) {
        Answer(reply, id, request.error());
        return;
    }
    if (stopping_) {
        Answer(reply, id, Refusal(ErrorCategory::BusError, "the gateway is stopping"));
        return;
    }
    // The deadline counts from arrival, so time spent waiting behind other requests uses it up
    // too.
    auto pending = std::make_shared<PendingRequest>(std::move(request.value()), reply,
                                                    Clock::now() + options_.requestDeadline);
    if (!requests_->Push(pending))
        Answer(reply, id, Refusal(ErrorCategory::Busy, "too many requests wait for the bus already"));
}

bool Gateway::IsAcceptableResponseTopic(const std::string &topic) const {
    // Topics starting with '$' are reserved for the broker's own use in MQTT.
    if (topic.size() > kMaxResponseTopicLength || !BrokerConnection::IsPublishTopic(topic) || topic[0] == '$')
        return false;
    // Under ROOT only the responses: an answer must not pose as the state,
    // a device or an event.
    const std::string root = topics_.root() + "/";
    const std::string responses = root + "response/";
    // With root ravo/cellar, ravo/cellar/state is refused, while ravo/cellar/response/x and
    // other/topic pass. The slash at the end of root keeps ravo/cellar2/x from counting as inside
    // it.
    return topic.compare(0, root.size(), root) != 0 || topic.compare(0, responses.size(), responses) == 0;
}

void Gateway::OnDelivered(int messageId) {
    // SendEventsLocked publishes and records the message id under this same lock, so an
    // acknowledgement that comes at once waits here until its id is in the set. Ids of other
    // messages are not found and change nothing.
    std::lock_guard<std::mutex> hold(lock_);
    if (eventsInFlight_.erase(messageId) != 0) SendEventsLocked();
}

// Sent at QoS 1 and not retained, so a later subscriber does not receive an old answer. It takes
// no lock itself; Execute calls it after releasing lock_.
void Gateway::Answer(const ReplyAddress &reply, const json &id, const BusResult<json> &result) {
    if (!broker_->Publish(reply.topic, AnswerPayload(id, result), 1, false, reply.correlation))
        log_(LogLevel::Debug, "an answer could not be sent to the broker");
}

// --- bus side ----------------------------------------------------------------

void Gateway::RunBus() {
    // Starting at the present time makes the first pass open the port and look without waiting an
    // interval.
    Clock::time_point nextLook = Clock::now();
    while (!stopping_) {
        if (Clock::now() >= nextLook) {
            if (!portOpen_) OpenPort();
            if (portOpen_) LookAtBus();
            // The interval runs from the end of a look, so slow looks still leave time for
            // requests: with 1000 ms and a look of 700 ms, looks start at least 1700 ms apart.
            nextLook = Clock::now() + options_.interval;
        }
        // At most one record is read per pass, so a bus full of new devices delays a waiting
        // request by one read, not by all of them.
        if (portOpen_ && !toRefresh_.empty()) {
            Refresh(toRefresh_.front());
            toRefresh_.pop_front();
        }
        // Waits for a request no longer than the next look is due; without one, the loop goes
        // round to check the time.
        std::shared_ptr<PendingRequest> pending = requests_->Take(nextLook);
        if (!pending) continue;
        Execute(*pending);
        requests_->Finish();
    }
    // The port is closed on the thread that used it, after the last request has finished.
    if (portOpen_) bus_.Close();
    portOpen_ = false;
}

void Gateway::OpenPort() {
    // On failure portOpen_ stays false, and RunBus tries again when the next look is due.
    BusStatus opened = bus_.Open();
    if (!opened) {
        SetPortError(opened.error());
        return;
    }
    portOpen_ = true;
    toRefresh_.clear();  // the first look names them again
    // Changes during the outage were not seen, so the next look is treated as the full list and
    // known devices absent from it count as left.
    wholeBusNext_ = true;
    SetPortError(std::nullopt);
}

void Gateway::LookAtBus() {
    const Clock::time_point start = Clock::now();
    // The bus is read without the lock, so broker callbacks are not held up by slow transfers;
    // only the measured time is stored under it.
    BusResult<std::vector<PresenceEvent>> changes = bus_.Watch();
    {
        std::lock_guard<std::mutex> hold(lock_);
        lastLookMs_ = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    if (!changes) {
        // Closing here makes RunBus reopen at the next look. The known devices stay listed
        // meanwhile, since a failed port says nothing about whether they left.
        bus_.Close();
        portOpen_ = false;
        SetPortError(changes.error());
        return;
    }
    ApplyEvents(changes.value(), wholeBusNext_);
    wholeBusNext_ = false;
    // The events are out; what a device that came holds (its free pages)
    // is read one device between two looks, and its retained record follows.
    for (const PresenceEvent &event : changes.value())
        if (event.kind == PresenceEvent::Kind::Present || event.kind == PresenceEvent::Kind::Arrived)
            toRefresh_.push_back(event.device.rom);
}

void Gateway::Execute(PendingRequest &pending) {
    RunResult result;
    if (!portOpen_) {
        std::lock_guard<std::mutex> hold(lock_);
        // With the port closed, the request is answered at once with the recorded cause instead of
        // waiting for the port to return.
        result.answer = portError_.value_or(Refusal(ErrorCategory::BusError, "the port is not open"));
    } else {
        std::vector<DeviceInfo> present;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // A copy is taken so that the lock is free while the request runs on the bus.
            present = PresentLocked();
        }
        result = RunRequest(bus_, pending.request(), present);
        // The changed device's record is read again before the answer goes out, so a client that
        // reacts to the answer does not outrun the update.
        if (result.changed) Refresh(*result.changed);
    }
    // The deadline may have passed while the bus was busy. Claim decides which side answers, so
    // the caller does not get a result after a timeout.
    if (pending.Claim())
        Answer(pending.reply(), pending.request().id, result.answer);
    else
        log_(LogLevel::Debug, std::string("a ") + OperationName(pending.request().operation) +
                                  " request ended after its deadline; its answer was the timeout");
}

void Gateway::Refresh(const Rom &rom) {
    BusResult<DeviceInfo> info = bus_.Info(rom);
    if (!info) return;  // the next look at the bus tells whether it left
    std::lock_guard<std::mutex> hold(lock_);
    auto found = present_.find(rom);
    // A device queued for reading may have left in a later look; its record must not bring it
    // back.
    if (found == present_.end()) return;
    DeviceInfo record = info.value();
    record.alarm = found->second.alarm;  // the look at the bus tells the alarm
    // An unchanged record is not published again.
    if (found->second == record) return;
    found->second = record;
    PublishDeviceLocked(rom);
    PublishDevicesLocked();
}

// --- state -------------------------------------------------------------------

void Gateway::ApplyEvents(const std::vector<PresenceEvent> &events, bool wholeBus) {
    using Kind = PresenceEvent::Kind;
    // Held for the whole batch, so a connection made meanwhile cannot publish a half-applied list.
    std::lock_guard<std::mutex> hold(lock_);
    // The first look of the gateway's life finds the devices present; a
    // whole look after the port came back finds those that came meanwhile
    // arrived, and those gone left.
    const bool firstLook = wholeBus && !lookedBefore_;
    if (wholeBus) lookedBefore_ = true;
    bool listChanged = false;
    std::set<Rom> seen;
    // Removes the old departed entry, which keeps a number from standing there twice or in both
    // lists.
    auto forget = [&](const Rom &rom) {
        departed_.erase(std::remove_if(departed_.begin(), departed_.end(),
                                       [&](const DeviceInfo &old) { return old.rom == rom; }),
                        departed_.end());
    };
    // The event and the departed entry are copied before the erase, and publishing comes after it,
    // because PublishDeviceLocked takes present as false only once the device is out of present_.
    // The rom passed in must not refer to the key being erased, as it is used afterwards.
    auto depart = [&](const Rom &rom) {
        auto found = present_.find(rom);
        if (found == present_.end()) return;
        PresenceEvent departure{Kind::Left, found->second};
        forget(rom);
        departed_.push_back(found->second);
        // The list is in order of departure, so the oldest goes first; PublishAllLocked then no
        // longer repeats its record.
        if (departed_.size() > kMaxDepartedDevices) departed_.erase(departed_.begin());
        present_.erase(found);
        AddEventLocked(departure);
        PublishDeviceLocked(rom);
        listChanged = true;
    };
    // Returns whether the alarm really changed, so a repeated report makes no second event.
    auto setAlarm = [&](DeviceInfo &known, bool alarm) {
        if (known.alarm == alarm) return false;
        known.alarm = alarm;
        AddEventLocked({alarm ? Kind::Alarm : Kind::AlarmCleared, known});
        return true;
    };
    for (const PresenceEvent &event : events) {
        const Rom &rom = event.device.rom;
        auto found = present_.find(rom);
        switch (event.kind) {
        case Kind::Present:
        case Kind::Arrived:
            seen.insert(rom);
            if (found == present_.end()) {
                present_[rom] = event.device;
                forget(rom);
                // A Present report after the port came back becomes Arrived, because only the
                // gateway's first look may call a device already present.
                AddEventLocked({firstLook ? event.kind : Kind::Arrived, event.device});
                if (options_.discoveryPrefix) {
                    DiscoveryMessage config = DeviceDiscovery(*options_.discoveryPrefix, topics_, event.device);
                    broker_->Publish(config.topic, config.payload, 1, true);
                }
            } else if (found->second != event.device) {
                DeviceInfo record = event.device;
                // The old alarm is put back first so that setAlarm can see the difference. Storing
                // the new record whole would change the alarm without an event.
                record.alarm = found->second.alarm;
                found->second = record;
                setAlarm(found->second, event.device.alarm);
            } else {
                // Nothing differs, so neither the record nor the list is published.
                break;
            }
            PublishDeviceLocked(rom);
            listChanged = true;
            break;
        case Kind::Left:
            depart(rom);
            break;
        case Kind::Alarm:
        case Kind::AlarmCleared:
            // An alarm for an unknown device, or one already in that state, is ignored.
            if (found == present_.end() || !setAlarm(found->second, event.kind == Kind::Alarm)) break;
            PublishDeviceLocked(rom);
            listChanged = true;
            break;
        }
    }
    if (wholeBus) {
        // The numbers are copied out first because depart erases from present_, which would
        // invalidate both the loop and a reference to its key.
        std::vector<Rom> gone;
        for (const auto &[rom, device] : present_)
            if (seen.count(rom) == 0) gone.push_back(rom);
        for (const Rom &rom : gone) depart(rom);
    }
    // The list and the detail go out once per batch, however many devices changed.
    if (listChanged) {
        PublishDevicesLocked();
        PublishDetailLocked("online");
    }
}

void Gateway::SetPortError(const std::optional<GatewayError> &error) {
    std::lock_guard<std::mutex> hold(lock_);
    const bool wasFailing = portError_.has_value();
    if (!error && !wasFailing) return;
    // The same failure at each retry is neither logged nor published again.
    if (error && wasFailing && portError_->text == error->text) return;
    if (error) {
        log_(LogLevel::Warning, "the port cannot be used: " + error->text + "; trying again every " +
                                    std::to_string(options_.interval.count()) + " ms");
        // The start time is kept when the cause changes: failure A at 10:00 followed by B at 10:05
        // still reports since 10:00.
        if (!wasFailing) portErrorSince_ = UtcTimeText();
    } else {
        log_(LogLevel::Info, "the port works again");
    }
    portError_ = error;
    PublishDetailLocked("online");
}

void Gateway::AddEventLocked(const PresenceEvent &event) {
    // The number is given before queueing, so a dropped event leaves a gap: a subscriber that sees
    // 40 and then 42 knows one is missing.
    events_.Push(EventJson(event, ++eventSeq_, UtcTimeText()).dump());
    SendEventsLocked();
}

void Gateway::SendEventsLocked() {
    while (!events_.empty() && eventsInFlight_.size() < kEventsInFlight) {
        int messageId = 0;
        // A failed publish leaves the event at the front, to be tried again on the next event,
        // acknowledgement or connection. It is popped only once the broker client has taken it.
        if (!broker_->Publish(topics_.event(), events_.front(), 1, false, std::nullopt, &messageId)) return;
        eventsInFlight_.insert(messageId);
        events_.pop();
    }
}

void Gateway::PublishDeviceLocked(const Rom &rom) {
    json record;
    auto found = present_.find(rom);
    if (found != present_.end()) {
        record = DeviceJson(found->second);
        record["present"] = true;
    } else {
        auto old = std::find_if(departed_.begin(), departed_.end(), [&](const DeviceInfo &d) { return d.rom == rom; });
        // A device in neither list has no record to send, so what the broker retains is left
        // alone.
        if (old == departed_.end()) return;
        record = DeviceJson(*old);
        record["present"] = false;
    }
    broker_->Publish(topics_.device(rom), record.dump(), 1, true);
}

void Gateway::PublishDevicesLocked() {
    json list = json::array();
    for (const auto &[rom, device] : present_) list.push_back(DeviceJson(device));
    broker_->Publish(topics_.devices(), list.dump(), 1, true);
}

void Gateway::PublishDetailLocked(const char *state) {
    broker_->Publish(topics_.stateDetail(), DetailLocked(state).dump(), 1, true);
}

json Gateway::DetailLocked(const char *state) const {
    json port = {{"ok", !portError_.has_value()}};
    if (portError_) {
        port["error"] = ErrorJson(*portError_);
        port["since"] = portErrorSince_;
    }
    // The look time is rounded to a tenth: 12.34 becomes 123.4, then 123, then 12.3 ms.
    json detail = {{"state", state},
                   {"name", options_.name},
                   {"version", options_.version},
                   {"started", started_},
                   {"writes", options_.allowWrites},
                   {"port", port},
                   {"devices", present_.size()},
                   {"lookMs", std::round(lastLookMs_ * 10) / 10},
                   {"events", {{"seq", eventSeq_}, {"queued", events_.size()}, {"dropped", events_.dropped()}}},
                   {"connections", connections_}};
    return detail;
}

void Gateway::PublishAllLocked() {
    // Replaces an offline that the will or an earlier stop left retained.
    broker_->Publish(topics_.state(), "online", 1, true);
    PublishDetailLocked("online");
    PublishDevicesLocked();
    for (const auto &[rom, device] : present_) PublishDeviceLocked(rom);
    // A device that left during an outage may still be retained as present at the broker, so
    // departed devices are sent again too.
    for (const DeviceInfo &device : departed_) PublishDeviceLocked(device.rom);
    if (!options_.discoveryPrefix) return;
    DiscoveryMessage gateway = GatewayDiscovery(*options_.discoveryPrefix, topics_, options_.name, options_.version);
    broker_->Publish(gateway.topic, gateway.payload, 1, true);
    for (const auto &[rom, device] : present_) {
        DiscoveryMessage config = DeviceDiscovery(*options_.discoveryPrefix, topics_, device);
        broker_->Publish(config.topic, config.payload, 1, true);
    }
    // Departed devices keep their discovery entry, so their sensor can show them as absent.
    for (const DeviceInfo &device : departed_) {
        DiscoveryMessage config = DeviceDiscovery(*options_.discoveryPrefix, topics_, device);
        broker_->Publish(config.topic, config.payload, 1, true);
    }
}

std::vector<DeviceInfo> Gateway::PresentLocked() const {
    std::vector<DeviceInfo> list;
    for (const auto &[rom, device] : present_) list.push_back(device);
    return list;
}

}  // namespace ravo_gateway
