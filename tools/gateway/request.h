// A request as it arrives on ROOT/request/<op>: checked whole before anything
// runs. The payload is a JSON object of at most 64 KiB with an "id" (a string
// of at most 256 characters or an integer) and the fields its operation needs:
//   "device"  the number or a unique prefix of it (1 to 16 hex digits)
//   "path"    /SUB/NAME.EXT, printable ASCII, at most 256 characters
//   "data"    base64 contents (write, append)
//   "replace" write: false refuses a name that exists (default true: an
//             existing file is replaced safely)
//   "to"      the new NAME.EXT (rename)
//   "confirm" the device's full number (format)
//   "first", "count"  pages to dump (defaults: 0, to the last page)
//   "status"  dump: the status memory instead of the data memory
// Other fields are ignored. Changes are refused unless writes are allowed.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bus_result.h"
#include "gateway_bus.h"

namespace ravo_gateway {

constexpr size_t kMaxRequestPayload = 64 * 1024;
constexpr size_t kMaxIdLength = 256;
constexpr size_t kMaxPathLength = 256;

enum class Operation { List, Info, Ls, Stat, Read, Dump, Write, Append, Remove, Mkdir, Rmdir, Rename, Format };

// The operation of a request topic's last name; none for an unknown one.
std::optional<Operation> OperationNamed(const std::string &name);
const char *OperationName(Operation operation);
// write, append, remove, mkdir, rmdir, rename and format.
bool IsChange(Operation operation);

struct Request {
    Operation operation = Operation::List;
    nlohmann::json id;
    std::string device;  // as given; empty for list
    std::string path;
    Bytes data;
    std::string newName;
    bool replace = true;
    std::string confirm;
    int first = 0;
    std::optional<int> count;
    bool status = false;
};

// Parses and checks a request for the operation named by its topic. On a
// refusal, *id is the request's id where one could be read, else null.
BusResult<Request> ParseRequest(const std::string &operationName, const std::string &payload, bool allowWrites,
                                nlohmann::json *id);

// The answer to a request: the id, then the result's fields or "error".
std::string AnswerPayload(const nlohmann::json &id, const BusResult<nlohmann::json> &result);

}  // namespace ravo_gateway
