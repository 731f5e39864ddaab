/*
 * Checks the names that topics are built from, makes a usable name out of a host name and picks
 * the operation out of a request topic. The checks share one test for a segment, which keeps out
 * '/', '+' and '#', the separator and wildcards of MQTT topics.
 */
#include "topics.h"

#include <cctype>

#include "device_number.h"

namespace ravo_gateway {

namespace {

bool IsSafeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

}  // namespace

bool IsTopicSegment(const std::string &text) {
    if (text.empty() || text.size() > kMaxSegmentLength) return false;
    for (char c : text)
        if (!IsSafeCharacter(c)) return false;
    return true;
}

BusStatus CheckGatewayName(const std::string &name) {
    if (!IsTopicSegment(name))
        return Refusal(ErrorCategory::BadArgument,
                       "the gateway's name must be 1 to 64 characters of A-Z, a-z, 0-9, '.', '_' and '-'");
    return Done{};
}

BusStatus CheckTopicPrefix(const std::string &prefix) {
    const GatewayError bad = Refusal(ErrorCategory::BadArgument,
                                     "the topic prefix must be names of A-Z, a-z, 0-9, '.', '_' and '-' joined by "
                                     "'/', at most 128 characters");
    if (prefix.empty() || prefix.size() > kMaxPrefixLength) return bad;
    size_t start = 0;
    while (true) {
        size_t slash = prefix.find('/', start);
        // For the last segment slash is npos, and substr cuts the huge length down to what is
        // left. A leading, doubled or trailing '/' yields an empty segment and is refused: "a//b"
        // fails at its second one.
        if (!IsTopicSegment(prefix.substr(start, slash - start))) return bad;
        if (slash == std::string::npos) return Done{};
        start = slash + 1;
    }
}

std::string NameFromHostName(const std::string &hostName) {
    std::string name;
    for (char c : hostName) {
        if (name.size() == kMaxSegmentLength) break;
        // Replacement goes byte by byte, so a letter of two UTF-8 bytes becomes "--".
        name += IsSafeCharacter(c) ? c : '-';
    }
    return name.empty() ? "host" : name;
}

std::string Topics::device(const Rom &rom) const { return root_ + "/device/" + RomText(rom); }

std::optional<std::string> Topics::RequestOperation(const std::string &topic) const {
    const std::string start = root_ + "/request/";
    // The "<=" also turns away ROOT/request/ with nothing after it, so an operation returned is
    // never empty.
    if (topic.size() <= start.size() || topic.compare(0, start.size(), start) != 0) return std::nullopt;
    std::string operation = topic.substr(start.size());
    if (operation.find('/') != std::string::npos) return std::nullopt;
    return operation;
}

}  // namespace ravo_gateway
