// Local data for put and append: a file, or standard input for "-".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client.h"

namespace ravo_tool {

// Throws UsageError when the file cannot be read or is longer than maxBytes.
std::vector<uint8_t> ReadLocalData(const std::string &path, std::size_t maxBytes);

}  // namespace ravo_tool
