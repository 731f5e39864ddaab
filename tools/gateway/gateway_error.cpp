#include "gateway_error.h"

#include <array>
#include <utility>

namespace ravo_gateway {

namespace {

using ravo_client::Category;

constexpr std::array<std::pair<ErrorCategory, Category>, 17> kClientCategories{{
    {ErrorCategory::NotFound, Category::NotFound},
    {ErrorCategory::Exists, Category::Exists},
    {ErrorCategory::NoSpace, Category::NoSpace},
    {ErrorCategory::Protected, Category::Protected},
    {ErrorCategory::NotEmpty, Category::NotEmpty},
    {ErrorCategory::NotFormatted, Category::NotFormatted},
    {ErrorCategory::NoDevice, Category::NoDevice},
    {ErrorCategory::DeviceLeft, Category::DeviceLeft},
    {ErrorCategory::BusError, Category::BusError},
    {ErrorCategory::Unsupported, Category::Unsupported},
    {ErrorCategory::BadArgument, Category::BadArgument},
    {ErrorCategory::TooLong, Category::TooLong},
    {ErrorCategory::ReadOnly, Category::ReadOnly},
    {ErrorCategory::Terminated, Category::Terminated},
    {ErrorCategory::SessionLost, Category::SessionLost},
    {ErrorCategory::ProgramFailed, Category::ProgramFailed},
    {ErrorCategory::Other, Category::Other},
}};

constexpr std::array<std::pair<ErrorCategory, const char *>, 3> kGatewayCategories{{
    {ErrorCategory::Timeout, "timeout"},
    {ErrorCategory::NotAllowed, "notAllowed"},
    {ErrorCategory::Busy, "busy"},
}};

constexpr ErrorCategory kEveryCategory[] = {
    ErrorCategory::NotFound,  ErrorCategory::Exists,      ErrorCategory::NoSpace,       ErrorCategory::Protected,
    ErrorCategory::NotEmpty,  ErrorCategory::NotFormatted, ErrorCategory::NoDevice,     ErrorCategory::DeviceLeft,
    ErrorCategory::BusError,  ErrorCategory::Unsupported, ErrorCategory::BadArgument,   ErrorCategory::TooLong,
    ErrorCategory::ReadOnly,  ErrorCategory::Terminated,  ErrorCategory::SessionLost,   ErrorCategory::ProgramFailed,
    ErrorCategory::Other,     ErrorCategory::Timeout,     ErrorCategory::NotAllowed,    ErrorCategory::Busy,
};

}  // namespace

ErrorCategory FromClient(Category category) {
    for (const auto &[mine, theirs] : kClientCategories)
        if (theirs == category) return mine;
    return ErrorCategory::Other;
}

Category ToClient(ErrorCategory category) {
    for (const auto &[mine, theirs] : kClientCategories)
        if (mine == category) return theirs;
    return Category::Other;
}

const char *CategoryName(ErrorCategory category) {
    for (const auto &[value, name] : kGatewayCategories)
        if (value == category) return name;
    return ravo_client::CategoryName(ToClient(category));
}

std::optional<ErrorCategory> CategoryNamed(const std::string &name) {
    for (ErrorCategory category : kEveryCategory)
        if (name == CategoryName(category)) return category;
    return std::nullopt;
}

GatewayError ErrorOf(const ravo_client::OperationFailed &failure) {
    GatewayError error;
    if (failure.hasCode()) error.code = failure.code();
    error.category = FromClient(failure.category());
    error.text = failure.causeText();
    error.what = failure.what();
    return error;
}

GatewayError ErrorOf(const ravo_client::ArgumentRefused &refused) {
    GatewayError error;
    if (refused.code() != 0) error.code = refused.code();
    error.category = FromClient(refused.category());
    error.text = refused.what();
    return error;
}

nlohmann::json ErrorJson(const GatewayError &error) {
    return {{"code", error.code ? nlohmann::json(*error.code) : nlohmann::json(nullptr)},
            {"category", CategoryName(error.category)},
            {"text", error.text},
            {"what", error.what.empty() ? nlohmann::json(nullptr) : nlohmann::json(error.what)}};
}

std::optional<GatewayError> ErrorFromJson(const nlohmann::json &error) {
    if (!error.is_object() || !error.contains("category") || !error["category"].is_string() ||
        !error.contains("text") || !error["text"].is_string())
        return std::nullopt;
    GatewayError read;
    read.category = CategoryNamed(error["category"].get<std::string>()).value_or(ErrorCategory::Other);
    read.text = error["text"].get<std::string>();
    if (error.contains("code") && error["code"].is_number_integer()) read.code = error["code"].get<int32_t>();
    if (error.contains("what") && error["what"].is_string()) read.what = error["what"].get<std::string>();
    return read;
}

}  // namespace ravo_gateway
