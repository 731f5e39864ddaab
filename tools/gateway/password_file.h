// The broker password, read once from a file that holds it alone (one line;
// a final line end is not part of it). The text of a failure names the file
// and the reason, never the contents.
#pragma once

#include <string>

#include "bus_result.h"

namespace ravo_gateway {

constexpr size_t kMaxPasswordLength = 1024;

BusResult<std::string> ReadPasswordFile(const std::string &path);

}  // namespace ravo_gateway
