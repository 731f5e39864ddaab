// The result of an operation of the bus side: a value or a GatewayError.
#pragma once

#include <utility>
#include <variant>

#include "gateway_error.h"

namespace ravo_gateway {

struct Done {};

template <typename T>
class BusResult {
  public:
    BusResult(T value) : content_(std::move(value)) {}  // NOLINT: a value converts to a result
    BusResult(GatewayError error) : content_(std::move(error)) {}  // NOLINT: so does an error

    bool ok() const { return std::holds_alternative<T>(content_); }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    const T &value() const { return std::get<T>(content_); }
    T &value() { return std::get<T>(content_); }
    // Only when !ok().
    const GatewayError &error() const { return std::get<GatewayError>(content_); }

  private:
    std::variant<T, GatewayError> content_;
};

// For an operation that delivers nothing but its success.
using BusStatus = BusResult<Done>;

}  // namespace ravo_gateway
