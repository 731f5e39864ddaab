// The broker's address as the gateway and its clients take it:
//   mqtt://HOST[:PORT][/PATH]   plain TCP, port 1883 by default
//   mqtts://HOST[:PORT][/PATH]  TLS, port 8883 by default
// HOST is a name, an IPv4 address or an IPv6 address in brackets. PATH, for a
// client that names one gateway, is PREFIX/NAME. Credentials never travel in
// the URL: a URL with user information is refused (they come from
// --username and --password-file).
#pragma once

#include <string>

#include "bus_result.h"

namespace ravo_gateway {

struct BrokerUrl {
    bool tls = false;
    std::string host;  // without brackets
    int port = 0;
    std::string path;  // without the leading slash; empty when the URL has none
};

// bad-argument with the reason for a URL of another form.
BusResult<BrokerUrl> ParseBrokerUrl(const std::string &text);

}  // namespace ravo_gateway
