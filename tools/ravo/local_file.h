// Local data for put and append: a file, or standard input for "-".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ravo_tool {

// Largest content the tool hands to one file operation: the library takes
// lengths as signed 16-bit values, and no device holds more than 256 pages
// of 28 bytes.
constexpr std::size_t kMaxFileBytes = 256 * 28;

// Throws UsageError when the file cannot be read or is longer than maxBytes.
std::vector<uint8_t> ReadLocalData(const std::string &path, std::size_t maxBytes);

}  // namespace ravo_tool
