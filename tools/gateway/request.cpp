/*
 * Turns the text of a request into a checked Request, and a result or an error into the answer's
 * text. ParseRequest checks in a fixed order: size, JSON form, id, operation, permission to write,
 * and last the fields the operation needs, which ReadFields collects through the small field
 * readers. The first failing check ends the parse with a refusal, so a caller never gets a
 * half-filled Request. One table, kOperations, gives the names of the operations and tells which
 * of them change a device.
 */
#include "request.h"

#include <array>

#include "base64.h"

namespace ravo_gateway {

namespace {

using nlohmann::json;

struct OperationEntry {
    Operation operation;
    const char *name;
    bool change;
};

// Each Operation needs its row here, and the array size must equal the number of rows: a larger
// size would leave an entry with a null name, which OperationNamed would then compare with a
// string.
constexpr std::array<OperationEntry, 13> kOperations{{
    {Operation::List, "list", false},
    {Operation::Info, "info", false},
    {Operation::Ls, "ls", false},
    {Operation::Stat, "stat", false},
    {Operation::Read, "read", false},
    {Operation::Dump, "dump", false},
    {Operation::Write, "write", true},
    {Operation::Append, "append", true},
    {Operation::Remove, "remove", true},
    {Operation::Mkdir, "mkdir", true},
    {Operation::Rmdir, "rmdir", true},
    {Operation::Rename, "rename", true},
    {Operation::Format, "format", true},
}};

GatewayError Bad(const std::string &text) { return Refusal(ErrorCategory::BadArgument, text); }

// A fraction is no valid id, not even 1.0, which the JSON library holds as a floating-point
// number.
bool IsValidId(const json &id) {
    if (id.is_string()) return id.get_ref<const std::string &>().size() <= kMaxIdLength;
    return id.is_number_integer();
}

// The string field `name` of the request: absent, not a string, or too long
// gives the refusal.
BusResult<std::string> StringField(const json &request, const char *name, size_t maxLength) {
    auto found = request.find(name);
    if (found == request.end()) return Bad(std::string("the request needs \"") + name + "\"");
    // The type is checked first because get_ref throws when the value is not a string.
    if (!found->is_string()) return Bad(std::string("\"") + name + "\" must be a string");
    const std::string &text = found->get_ref<const std::string &>();
    if (text.size() > maxLength)
        return Bad(std::string("\"") + name + "\" is longer than " + std::to_string(maxLength) + " characters");
    return text;
}

BusResult<std::string> PathField(const json &request, const char *name) {
    BusResult<std::string> path = StringField(request, name, kMaxPathLength);
    if (!path) return path;
    // Bytes of 0x80 and above fail on every platform: where char is signed they are negative and
    // so below 0x21, elsewhere they are above 0x7E. A space, 0x20, is refused too.
    for (char c : path.value())
        if (c < 0x21 || c > 0x7E) return Bad(std::string("\"") + name + "\" holds a character no path can hold");
    return path;
}

// An optional boolean field; `otherwise` when absent.
BusResult<bool> FlagField(const json &request, const char *name, bool otherwise) {
    auto found = request.find(name);
    if (found == request.end()) return otherwise;
    // Nothing is converted: 1 or "true" is refused like other values that are not booleans.
    if (!found->is_boolean()) return Bad(std::string("\"") + name + "\" must be true or false");
    return found->get<bool>();
}

// An optional integer field from 0 to max; none when absent.
BusResult<std::optional<int>> CountField(const json &request, const char *name, int lowest) {
    auto found = request.find(name);
    if (found == request.end()) return std::optional<int>{};
    // The range is checked on the JSON number before it becomes an int. 4294967297 is refused
    // here, where a conversion first could have turned it into 1.
    if (!found->is_number_integer() || *found < lowest || *found > 65535)
        return Bad(std::string("\"") + name + "\" must be a whole number from " + std::to_string(lowest) +
                   " to 65535");
    return std::optional<int>(found->get<int>());
}

// Expects request.operation to be set, since it decides which fields are read. Fields of other
// operations are not looked at, and their members keep the defaults of Request. On a refusal the
// request may be partly filled, and ParseRequest drops it.
BusStatus ReadFields(const json &object, Request &request) {
    const Operation op = request.operation;
    if (op != Operation::List) {
        BusResult<std::string> device = StringField(object, "device", 16);
        if (!device) return device.error();
        request.device = device.value();
    }
    const bool needsPath = op == Operation::Stat || op == Operation::Read || op == Operation::Write ||
                           op == Operation::Append || op == Operation::Remove || op == Operation::Mkdir ||
                           op == Operation::Rmdir || op == Operation::Rename;
    // ls alone has an optional path: when given it passes the same checks as the others, and when
    // absent the root directory stands in for it.
    if (needsPath || (op == Operation::Ls && object.contains("path"))) {
        BusResult<std::string> path = PathField(object, "path");
        if (!path) return path.error();
        request.path = path.value();
    } else if (op == Operation::Ls) {
        request.path = "/";
    }
    if (op == Operation::Write || op == Operation::Append) {
        // The whole payload was held to 65536 bytes before, so this limit adds no tighter one. As
        // base64 spends four characters on three bytes, a single request carries less than 49152
        // bytes of contents.
        BusResult<std::string> data = StringField(object, "data", kMaxRequestPayload);
        if (!data) return data.error();
        std::optional<Bytes> bytes = Base64Decode(data.value());
        if (!bytes) return Bad("\"data\" is not base64");
        request.data = std::move(*bytes);
    }
    if (op == Operation::Write) {
        BusResult<bool> replace = FlagField(object, "replace", true);
        if (!replace) return replace.error();
        request.replace = replace.value();
    }
    if (op == Operation::Rename) {
        BusResult<std::string> to = PathField(object, "to");
        if (!to) return to.error();
        request.newName = to.value();
    }
    if (op == Operation::Format) {
        // There is no default, so a format cannot be asked for by leaving something out. The text
        // is stored as given, apart from device, which may be a mere prefix.
        auto confirm = object.find("confirm");
        if (confirm == object.end() || !confirm->is_string())
            return Bad("format erases every file: it needs \"confirm\" set to the device's full number");
        request.confirm = confirm->get<std::string>();
    }
    if (op == Operation::Dump) {
        BusResult<std::optional<int>> first = CountField(object, "first", 0);
        if (!first) return first.error();
        request.first = first.value().value_or(0);
        // A count starts at 1, so 0 is refused, while an absent one stays empty and means up to
        // the last page. {"first": 4} gives first 4, no count and status false.
        BusResult<std::optional<int>> count = CountField(object, "count", 1);
        if (!count) return count.error();
        request.count = count.value();
        BusResult<bool> status = FlagField(object, "status", false);
        if (!status) return status.error();
        request.status = status.value();
    }
    return Done{};
}

}  // namespace

std::optional<Operation> OperationNamed(const std::string &name) {
    for (const OperationEntry &entry : kOperations)
        if (name == entry.name) return entry.operation;
    return std::nullopt;
}

const char *OperationName(Operation operation) {
    for (const OperationEntry &entry : kOperations)
        if (entry.operation == operation) return entry.name;
    return "";
}

// An operation without a row counts as a change, so it needs the permission to write rather than
// slipping past it.
bool IsChange(Operation operation) {
    for (const OperationEntry &entry : kOperations)
        if (entry.operation == operation) return entry.change;
    return true;
}

BusResult<Request> ParseRequest(const std::string &operationName, const std::string &payload, bool allowWrites,
                                json *id) {
    *id = nullptr;
    // Checked before parsing, so an oversized payload costs no parsing work. Its id is not read,
    // and *id stays null.
    if (payload.size() > kMaxRequestPayload)
        return Bad("the request has " + std::to_string(payload.size()) + " bytes, more than the limit of " +
                   std::to_string(kMaxRequestPayload));
    json object = json::parse(payload, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return Bad("the request is not a JSON object");
    auto foundId = object.find("id");
    if (foundId == object.end() || !IsValidId(*foundId))
        return Bad("the request needs an \"id\": a string of at most 256 characters or a whole number");
    *id = *foundId;

    // From here on *id is set, so the refusals below can be matched to their request by the
    // client.
    std::optional<Operation> operation = OperationNamed(operationName);
    if (!operation) return Refusal(ErrorCategory::Unsupported, "no operation is called '" + operationName.substr(0, 64) + "'");
    // Comes before the fields are read: without the permission, a write with bad fields is refused
    // as not allowed, not for its fields.
    if (IsChange(*operation) && !allowWrites)
        return Refusal(ErrorCategory::NotAllowed, std::string(OperationName(*operation)) +
                                                      " changes a device, and this gateway was started without "
                                                      "--allow-writes");
    Request request;
    request.operation = *operation;
    request.id = *foundId;
    BusStatus fields = ReadFields(object, request);
    if (!fields) return fields.error();
    return request;
}

// With an id that could not be read the answer holds "id": null beside its error. A result must
// have no field named "id", as the loop would overwrite the request's id with it.
std::string AnswerPayload(const json &id, const BusResult<json> &result) {
    json answer = {{"id", id}};
    if (!result) {
        answer["error"] = ErrorJson(result.error());
    } else {
        for (const auto &[key, value] : result.value().items()) answer[key] = value;
    }
    return answer.dump();
}

}  // namespace ravo_gateway
