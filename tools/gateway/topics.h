// The gateway's topics, all under ROOT = PREFIX/NAME:
//   ROOT/state           retained "online" or "offline" (the last will)
//   ROOT/state/detail    retained JSON: port, counters
//   ROOT/devices         retained JSON list of the devices present
//   ROOT/device/<ROM>    retained JSON of one device, with "present"
//   ROOT/event           arrivals, departures and alarm changes
//   ROOT/request/<op>    requests, answered on ROOT/response/<op>
// PREFIX and NAME hold only characters safe in a topic; ROM is 16 hex digits
// made from the number's bytes. Nothing from a message's payload ever becomes
// part of a topic.
#pragma once

#include <optional>
#include <string>

#include "bus_result.h"
#include "gateway_bus.h"

namespace ravo_gateway {

constexpr size_t kMaxSegmentLength = 64;
constexpr size_t kMaxPrefixLength = 128;

// 1 to 64 characters of A-Z, a-z, 0-9, '.', '_' and '-'.
bool IsTopicSegment(const std::string &text);
// NAME: one segment. bad-argument with the reason otherwise.
BusStatus CheckGatewayName(const std::string &name);
// PREFIX: segments joined by '/', at most 128 characters.
BusStatus CheckTopicPrefix(const std::string &prefix);
// A host name made safe as NAME: unsafe characters become '-', at most 64.
std::string NameFromHostName(const std::string &hostName);

class Topics {
  public:
    // prefix and name must have passed their checks.
    Topics(const std::string &prefix, const std::string &name) : root_(prefix + "/" + name) {}

    const std::string &root() const { return root_; }
    std::string state() const { return root_ + "/state"; }
    std::string stateDetail() const { return root_ + "/state/detail"; }
    std::string devices() const { return root_ + "/devices"; }
    std::string device(const Rom &rom) const;
    std::string event() const { return root_ + "/event"; }
    std::string requestFilter() const { return root_ + "/request/+"; }
    std::string request(const std::string &operation) const { return root_ + "/request/" + operation; }
    // operation must be a topic segment.
    std::string response(const std::string &operation) const { return root_ + "/response/" + operation; }

    // The <op> of a request topic, none for any other topic.
    std::optional<std::string> RequestOperation(const std::string &topic) const;

  private:
    std::string root_;
};

}  // namespace ravo_gateway
