// Registration numbers in text: 16 hex digits in bus order, family code
// first and CRC-8 last, as every front end prints them; the patterns that
// name a device on the command line (the whole number or a prefix, any
// case); and family codes.
//
// Callers rely on:
// - RomText gives upper-case digits, and IsRomText takes only that form
//   with a CRC-8 that checks: the mount's names of devices.
// - A pattern of 16 digits names one device directly (IsFullNumber); a
//   shorter one is a prefix that must match exactly one number found.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravo_client {

using Rom = std::array<uint8_t, 8>;

constexpr std::size_t kRomDigits = 16;

std::string RomText(const Rom &rom);

// The number's last byte is the CRC-8 of the first seven.
bool RomChecks(const Rom &rom);

// The number that 16 hex digits of either case spell, checked or not.
std::optional<Rom> RomOfText(const std::string &text);

// 16 upper-case hex digits whose CRC-8 checks.
bool IsRomText(const std::string &text);

// A device argument: 1 to 16 hex digits of either case, returned in upper
// case. ArgumentRefused (RomPattern) for anything else.
std::string ParseRomPattern(const std::string &argument);

// Whether a pattern names a whole number rather than a prefix.
bool IsFullNumber(const std::string &pattern);

// The numbers whose text starts with the pattern.
std::vector<Rom> MatchingRoms(const std::string &pattern, const std::vector<Rom> &found);

// The one number that starts with pattern, none when no number does;
// ArgumentRefused (RomNotUnique) when several do.
std::optional<Rom> MatchRom(const std::string &pattern, const std::vector<Rom> &found);

// A family code argument: two hex digits, "0x" before them allowed.
// ArgumentRefused (FamilyCode) otherwise.
uint8_t ParseFamilyCode(const std::string &argument);

}  // namespace ravo_client
