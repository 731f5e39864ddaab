#include "ravo_client/rom_numbers.h"

#include <cctype>
#include <cstdio>

#include "ravo_client/errors.h"
#include "ravoapi.h"

namespace ravo_client {

namespace {

bool AllHex(const std::string &text) {
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string Upper(std::string text) {
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The CRC-8 kind of RavoCRC.
constexpr int16_t kCrc8 = 0;

}  // namespace

std::string RomText(const Rom &rom) {
    char text[kRomDigits + 1];
    for (std::size_t i = 0; i < rom.size(); ++i) std::snprintf(text + 2 * i, 3, "%02X", rom[i]);
    return std::string(text, kRomDigits);
}

bool RomChecks(const Rom &rom) {
    return RavoCRC(static_cast<int16_t>(rom.size() - 1), rom.data(), 0, kCrc8) == rom.back();
}

std::optional<Rom> RomOfText(const std::string &text) {
    if (text.size() != kRomDigits || !AllHex(text)) return std::nullopt;
    Rom rom{};
    for (std::size_t i = 0; i < rom.size(); ++i) {
        rom[i] = static_cast<uint8_t>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
    }
    return rom;
}

bool IsRomText(const std::string &text) {
    const std::optional<Rom> rom = RomOfText(text);
    return rom && Upper(text) == text && RomChecks(*rom);
}

std::string ParseRomPattern(const std::string &argument) {
    if (argument.empty() || argument.size() > kRomDigits || !AllHex(argument)) {
        throw ArgumentRefused(Cause::RomPattern, {{"text", argument}});
    }
    return Upper(argument);
}

bool IsFullNumber(const std::string &pattern) { return pattern.size() == kRomDigits; }

std::vector<Rom> MatchingRoms(const std::string &pattern, const std::vector<Rom> &found) {
    std::vector<Rom> matches;
    for (const Rom &rom : found) {
        if (RomText(rom).compare(0, pattern.size(), pattern) == 0) matches.push_back(rom);
    }
    return matches;
}

std::optional<Rom> MatchRom(const std::string &pattern, const std::vector<Rom> &found) {
    const std::vector<Rom> matches = MatchingRoms(pattern, found);
    if (matches.empty()) return std::nullopt;
    if (matches.size() > 1) {
        std::string numbers;
        for (const Rom &rom : matches) numbers += " " + RomText(rom);
        throw ArgumentRefused(Cause::RomNotUnique, {{"pattern", pattern}, {"numbers", numbers}});
    }
    return matches.front();
}

uint8_t ParseFamilyCode(const std::string &argument) {
    std::string digits = argument;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
    if (digits.empty() || digits.size() > 2 || !AllHex(digits)) {
        throw ArgumentRefused(Cause::FamilyCode, {{"text", argument}});
    }
    return static_cast<uint8_t>(std::stoi(digits, nullptr, 16));
}

}  // namespace ravo_client
