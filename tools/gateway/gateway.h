// The gateway: one bus behind one broker connection. It keeps the bus's
// devices as it last saw them and publishes them retained, turns their
// changes into events, and answers requests, one at a time on the bus.
//
// Threads: the broker connection's, which delivers requests (refusals are
// answered there at once); the bus thread, which opens the session, looks at
// the bus every interval and runs the requests in their order; the request
// queue's, which answers the ones whose deadline passed. All of the gateway's
// state is guarded by one lock.
//
// Faults: with the broker away it keeps the latest state and up to
// eventQueueCapacity events (the oldest dropped and counted), and when the
// connection is back it republishes the retained state, then the events. A
// failing port is reported in ROOT/state/detail and opened again every
// interval; the gateway goes on running.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "broker_connection.h"
#include "device_number.h"
#include "event_queue.h"
#include "gateway_bus.h"
#include "log.h"
#include "request_queue.h"
#include "topics.h"

namespace ravo_gateway {

struct GatewayOptions {
    BrokerSettings broker;  // url, credentials, TLS; the gateway sets client id and last will
    std::string prefix = "ravo";
    std::string name;  // empty: from the host name
    std::chrono::milliseconds interval{1000};
    bool allowWrites = false;
    std::optional<std::string> discoveryPrefix;  // home-automation discovery when set
    std::chrono::milliseconds requestDeadline{10000};
    size_t eventQueueCapacity = kEventQueueCapacity;
    size_t maxWaitingRequests = kMaxWaitingRequests;
    std::string version;  // shown in ROOT/state/detail and discovery
};

// At most this many departed devices are remembered (their retained
// present:false is republished after a reconnection).
constexpr size_t kMaxDepartedDevices = 256;
// Events handed to the broker connection and not yet acknowledged.
constexpr size_t kEventsInFlight = 64;

// Devices kept in the order the bus's search finds them, as `ravo list`
// shows them.
struct SearchOrder {
    bool operator()(const Rom &a, const Rom &b) const { return InSearchOrder(a, b); }
};

// What the gateway counted so far, as ROOT/state/detail shows it.
struct GatewayCounters {
    uint64_t eventSeq = 0;  // events made
    size_t eventsQueued = 0;
    uint64_t eventsDropped = 0;
    uint64_t connections = 0;
};

class Gateway {
  public:
    // Checks the options (name, prefix, discovery prefix, broker settings);
    // the bus must outlive the gateway.
    static BusResult<std::unique_ptr<Gateway>> Create(GatewayOptions options, GatewayBus &bus, LogSink log);
    ~Gateway();
    Gateway(const Gateway &) = delete;
    Gateway &operator=(const Gateway &) = delete;

    // Connects (in the background) and starts the bus thread.
    void Start();
    // Publishes offline, disconnects and closes the session.
    void Stop();

    const Topics &topics() const { return topics_; }
    GatewayCounters counters() const;

  private:
    Gateway(GatewayOptions options, GatewayBus &bus, LogSink log);

    // Broker side (connection thread).
    void OnConnected();
    void OnDisconnected(const std::string &why);
    void OnMessage(const IncomingMessage &message);
    void OnDelivered(int messageId);
    // A request's MQTT 5 response topic the gateway answers on: one that may
    // be published to, not a system topic, and under ROOT only in
    // ROOT/response/. Others are answered on ROOT/response/<op>.
    bool IsAcceptableResponseTopic(const std::string &topic) const;
    void Answer(const ReplyAddress &reply, const nlohmann::json &id, const BusResult<nlohmann::json> &result);

    // Bus side (bus thread).
    void RunBus();
    void OpenPort();
    void LookAtBus();
    void Execute(PendingRequest &pending);
    void Refresh(const Rom &rom);

    // State changes; each takes the lock.
    void ApplyEvents(const std::vector<PresenceEvent> &events, bool wholeBus);
    void SetPortError(const std::optional<GatewayError> &error);

    // With the lock held.
    void AddEventLocked(const PresenceEvent &event);
    void SendEventsLocked();
    void PublishDeviceLocked(const Rom &rom);
    void PublishDevicesLocked();
    void PublishDetailLocked(const char *state);
    nlohmann::json DetailLocked(const char *state) const;
    void PublishAllLocked();
    std::vector<DeviceInfo> PresentLocked() const;

    GatewayOptions options_;
    GatewayBus &bus_;
    LogSink log_;
    Topics topics_;
    std::unique_ptr<BrokerConnection> broker_;
    std::unique_ptr<RequestQueue> requests_;

    mutable std::mutex lock_;
    std::map<Rom, DeviceInfo, SearchOrder> present_;
    std::vector<DeviceInfo> departed_;  // oldest first
    bool lookedBefore_ = false;         // a whole look was taken since the start
    std::optional<GatewayError> portError_;
    std::string portErrorSince_;
    EventQueue events_;
    std::set<int> eventsInFlight_;
    uint64_t eventSeq_ = 0;
    uint64_t connections_ = 0;
    std::string started_;
    double lastLookMs_ = 0;  // how long the last look at the bus took

    // Bus thread only.
    bool portOpen_ = false;
    bool wholeBusNext_ = false;
    std::deque<Rom> toRefresh_;  // devices that came, whose record is to be read whole
    std::thread busThread_;
    std::atomic<bool> stopping_{false};
};

}  // namespace ravo_gateway
