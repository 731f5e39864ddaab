/*
 * Takes a broker URL apart from left to right: the scheme, the authority up to the first slash,
 * then host and port within it. The scheme sets TLS and the default port, which an explicit port
 * overwrites. The first thing wrong ends the parse with an error that names it.
 */
#include "broker_url.h"

#include <cctype>

namespace ravo_gateway {

namespace {

GatewayError BadUrl(const std::string &why) {
    return Refusal(ErrorCategory::BadArgument, "broker URL: " + why);
}

bool IsHostCharacter(char c) {
    // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool IsIpv6Character(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

}  // namespace

BusResult<BrokerUrl> ParseBrokerUrl(const std::string &text) {
    BrokerUrl url;
    std::string rest;
    if (text.rfind("mqtt://", 0) == 0) {
        rest = text.substr(7);
        url.port = 1883;
    } else if (text.rfind("mqtts://", 0) == 0) {
        rest = text.substr(8);
        url.tls = true;
        url.port = 8883;
    } else {
        return BadUrl("give mqtt://HOST[:PORT] or mqtts://HOST[:PORT]");
    }
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos) url.path = rest.substr(slash + 1);
    // Comes before the host and port checks, because their errors quote the text they refuse.
    if (authority.find('@') != std::string::npos)
        return BadUrl("credentials do not belong in the URL; give --username and --password-file");

    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return BadUrl("an IPv6 address needs its closing ']'");
        url.host = authority.substr(1, close - 1);
        std::string after = authority.substr(close + 1);
        if (!after.empty() && after[0] != ':') return BadUrl("unexpected text after the IPv6 address");
        if (!after.empty()) portText = after.substr(1);
        if (url.host.empty()) return BadUrl("no host");
        for (char c : url.host)
            if (!IsIpv6Character(c)) return BadUrl("not an IPv6 address: " + url.host);
    } else {
        // Splits at the first colon, so an IPv6 address without brackets fails: "fe80::1" leaves
        // ":1" as the port text, which is not a number.
        size_t colon = authority.find(':');
        url.host = authority.substr(0, colon);
        if (colon != std::string::npos) portText = authority.substr(colon + 1);
        if (colon != std::string::npos && portText.empty()) return BadUrl("no port after ':'");
        if (url.host.empty()) return BadUrl("no host");
        for (char c : url.host)
            if (!IsHostCharacter(c)) return BadUrl("not a host name: " + url.host);
    }
    if (!portText.empty()) {
        // Five digits keep the sum below at 99999 or less, far from overflowing an int. Leading
        // zeros count, so "001883" is refused.
        if (portText.size() > 5) return BadUrl("port out of range: " + portText);
        int port = 0;
        for (char c : portText) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return BadUrl("not a port number: " + portText);
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535) return BadUrl("port out of range: " + portText);
        url.port = port;
    }
    return url;
}

}  // namespace ravo_gateway
