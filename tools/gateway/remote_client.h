// A client of one gateway: requests on ROOT/request/<op>, each answered on
// the client's own response topic (ROOT/response/client/<id>, named in the
// request's MQTT 5 response topic, the request's id in its correlation
// data), so answers go to the client that asked and to no other; and the
// gateway's events, in their order, for a client that watches.
//
// Connect waits for the broker and for the gateway's retained state, and
// refuses a gateway that is offline or that nothing is known of. Ask sends
// one request and waits for its answer; several threads may ask at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "broker_connection.h"
#include "bus_result.h"

namespace ravo_gateway {

struct RemoteSettings {
    BrokerSettings broker;  // url, credentials, TLS; the client sets its client id
    std::string root;       // PREFIX/NAME of the gateway
    std::chrono::milliseconds connectTimeout{5000};
    // Longer than the gateway's own deadline, which answers a timeout itself.
    std::chrono::milliseconds answerTimeout{15000};
    bool events = false;  // also receive the gateway's events
};

// mqtt://HOST[:PORT]/PREFIX/NAME: the broker and the gateway's ROOT (checked
// as the gateway checks its prefix and name).
BusResult<RemoteSettings> ParseRemoteUrl(const std::string &text);

class RemoteClient {
  public:
    static BusResult<std::unique_ptr<RemoteClient>> Connect(RemoteSettings settings);
    ~RemoteClient();
    RemoteClient(const RemoteClient &) = delete;
    RemoteClient &operator=(const RemoteClient &) = delete;

    // The answer's fields (without its id), or the error it carries; a
    // timeout or a lost connection is an error of its own.
    BusResult<nlohmann::json> Ask(const std::string &operation, nlohmann::json fields);

    // The next event (when settings.events), waiting at most timeout.
    std::optional<nlohmann::json> NextEvent(std::chrono::milliseconds timeout);

    const std::string &root() const { return settings_.root; }

  private:
    explicit RemoteClient(RemoteSettings settings);
    void OnConnected();
    void OnMessage(const IncomingMessage &message);
    void OnLog(LogLevel level, const std::string &text);

    RemoteSettings settings_;
    std::string clientId_;
    std::string responseTopic_;
    std::unique_ptr<BrokerConnection> broker_;

    std::mutex lock_;
    std::condition_variable changed_;
    std::optional<std::string> gatewayState_;  // the retained ROOT/state
    std::string lastProblem_;                  // why the connection failed, as the connection said
    uint64_t nextId_ = 0;
    std::map<std::string, std::optional<nlohmann::json>> waiting_;  // correlation -> answer once it came
    std::deque<nlohmann::json> events_;
};

}  // namespace ravo_gateway
