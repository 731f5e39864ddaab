#include "gateway_error.h"

#include <array>
#include <utility>

namespace ravo_gateway {

namespace {

constexpr std::array<std::pair<ErrorCategory, const char *>, 13> kCategoryNames{{
    {ErrorCategory::NotFound, "not-found"},
    {ErrorCategory::Exists, "exists"},
    {ErrorCategory::NoSpace, "no-space"},
    {ErrorCategory::Protected, "protected"},
    {ErrorCategory::NotFormatted, "not-formatted"},
    {ErrorCategory::NoDevice, "no-device"},
    {ErrorCategory::DeviceLeft, "device-left"},
    {ErrorCategory::BusError, "bus-error"},
    {ErrorCategory::Unsupported, "unsupported"},
    {ErrorCategory::BadArgument, "bad-argument"},
    {ErrorCategory::Timeout, "timeout"},
    {ErrorCategory::NotAllowed, "not-allowed"},
    {ErrorCategory::Busy, "busy"},
}};

}  // namespace

const char *CategoryName(ErrorCategory category) {
    for (const auto &[value, name] : kCategoryNames)
        if (value == category) return name;
    return "bus-error";
}

nlohmann::json ErrorJson(const GatewayError &error) {
    return {{"code", error.code ? nlohmann::json(*error.code) : nlohmann::json(nullptr)},
            {"category", CategoryName(error.category)},
            {"text", error.text}};
}

}  // namespace ravo_gateway
