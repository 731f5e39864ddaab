// The error an answer of the gateway carries: the library's result code where
// one applies, a category that programs test, and a text that people read.
// The category strings are part of the gateway's message format; the client
// library's categories come first, the gateway's own after them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ravo_gateway {

enum class ErrorCategory {
    NotFound,      // "not-found": no file or directory of that name
    Exists,        // "exists": the name exists already
    NoSpace,       // "no-space": not enough free pages
    Protected,     // "protected": the file is protected by its attribute
    NotFormatted,  // "not-formatted": no readable file structure on the device
    NoDevice,      // "no-device": no device of that number on the bus
    DeviceLeft,    // "device-left": the device left the bus during the operation
    BusError,      // "bus-error": the port, the bus or a transfer failed
    Unsupported,   // "unsupported": the device, the driver or the gateway cannot do this
    BadArgument,   // "bad-argument": the request or one of its fields is not acceptable
    Timeout,       // "timeout": no result within the request's deadline
    NotAllowed,    // "not-allowed": a change on a gateway started without writes
    Busy,          // "busy": too many requests are waiting already
};

// The category's string in messages ("not-found", ...).
const char *CategoryName(ErrorCategory category);

struct GatewayError {
    std::optional<int32_t> code;  // the library's result code; none for the gateway's own refusals
    ErrorCategory category = ErrorCategory::BusError;
    std::string text;
};

inline GatewayError Refusal(ErrorCategory category, std::string text) {
    return GatewayError{std::nullopt, category, std::move(text)};
}

// {"code": code or null, "category": "...", "text": "..."}
nlohmann::json ErrorJson(const GatewayError &error);

}  // namespace ravo_gateway
