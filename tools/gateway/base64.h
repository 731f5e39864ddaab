// Base64 (the standard alphabet, with padding) for binary contents in JSON.
#pragma once

#include <optional>
#include <string>

#include "gateway_bus.h"

namespace ravo_gateway {

std::string Base64Encode(const Bytes &bytes);
// None for text that is not canonical base64: a character outside the
// alphabet, a length not a multiple of 4, misplaced padding, or padding bits
// that are not zero.
std::optional<Bytes> Base64Decode(const std::string &text);

}  // namespace ravo_gateway
