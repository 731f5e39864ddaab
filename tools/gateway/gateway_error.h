// The error an answer of the gateway carries: the library's result code where
// one applies, a category that programs test, a text that people read, and
// what was being done. The categories are the client library's (errors.h:
// "notFound", "exists", ... "other"), the same strings the tool's --json
// "kind" and the Python package's error classes use; the gateway's own
// refusals add "timeout", "notAllowed" and "busy" in the same style.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ravo_client/errors.h"

namespace ravo_gateway {

enum class ErrorCategory {
    // The client library's, in its order.
    NotFound,
    Exists,
    NoSpace,
    Protected,
    NotEmpty,
    NotFormatted,
    NoDevice,
    DeviceLeft,
    BusError,
    Unsupported,
    BadArgument,
    TooLong,
    ReadOnly,
    Terminated,
    SessionLost,
    ProgramFailed,
    Other,
    // The gateway's own.
    Timeout,     // "timeout": no result within the request's deadline
    NotAllowed,  // "notAllowed": a change on a gateway started without writes
    Busy,        // "busy": too many requests are waiting already
};

// The client's category as the gateway's (Category::None, which is no
// failure, gives Other).
ErrorCategory FromClient(ravo_client::Category category);
// The client's category of a gateway category; Other for the gateway's own.
ravo_client::Category ToClient(ErrorCategory category);

// The category's string in messages ("notFound", ..., "busy").
const char *CategoryName(ErrorCategory category);
// The category a string names; none for a string no category has.
std::optional<ErrorCategory> CategoryNamed(const std::string &name);

struct GatewayError {
    std::optional<int32_t> code;  // the library's result code; none for a refusal without one
    ErrorCategory category = ErrorCategory::BusError;
    std::string text;  // the cause, as the tool words it
    std::string what;  // what was being done ("opening /DATA.1"); empty for the gateway's own refusals
};

inline GatewayError Refusal(ErrorCategory category, std::string text) {
    return GatewayError{std::nullopt, category, std::move(text), {}};
}

// The client's failures in the gateway's terms: the code, the category and
// the cause text as the tool reports them.
GatewayError ErrorOf(const ravo_client::OperationFailed &failure);
GatewayError ErrorOf(const ravo_client::ArgumentRefused &refused);

// {"code": code or null, "category": "...", "text": "...", "what": "..." or null}
nlohmann::json ErrorJson(const GatewayError &error);
// The error of an answer's "error"; none for JSON of another shape (a
// category no one names reads as other).
std::optional<GatewayError> ErrorFromJson(const nlohmann::json &error);

}  // namespace ravo_gateway
