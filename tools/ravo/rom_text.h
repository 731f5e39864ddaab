// Registration numbers as the tool reads and prints them: 16 hex digits in
// bus order, family code first, CRC-8 last.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravo_tool {

using Rom = std::array<uint8_t, 8>;

std::string RomText(const Rom &rom);

// A ROM argument: 1 to 16 hex digits (any case), matched as a prefix of the
// numbers' text. Throws UsageError for anything else. Returns upper case.
std::string ParseRomPattern(const std::string &argument);

// The one number whose text starts with pattern, none when no number does;
// UsageError when several do.
std::optional<Rom> MatchRom(const std::string &pattern, const std::vector<Rom> &found);

// A family code argument: two hex digits. Throws UsageError.
uint8_t ParseFamilyCode(const std::string &argument);

}  // namespace ravo_tool
