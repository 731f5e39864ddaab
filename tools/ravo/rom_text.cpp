/*
 * Converts registration numbers and family codes between bytes and hex text. Matching works on
 * text: ParseRomPattern checks and upper-cases what the user typed, and MatchRom compares it with
 * the start of each number's RomText.
 */
#include "rom_text.h"

#include <cctype>
#include <cstdio>

#include "errors.h"

namespace ravo_tool {

namespace {

// True for an empty text, so both parsers test for that themselves.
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

}  // namespace

std::string RomText(const Rom &rom) {
    // Sixteen digits and the terminator; each snprintf writes its two digits over the terminator
    // of the one before.
    char text[17];
    for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", rom[i]);
    return std::string(text, 16);
}

std::string ParseRomPattern(const std::string &argument) {
    if (argument.empty() || argument.size() > 16 || !AllHex(argument)) {
        throw UsageError("registration number '" + argument + "' is not 1 to 16 hex digits");
    }
    return Upper(argument);
}

// The pattern must already be upper case, as RomText writes it.
std::optional<Rom> MatchRom(const std::string &pattern, const std::vector<Rom> &found) {
    std::vector<Rom> matches;
    for (const Rom &rom : found) {
        if (RomText(rom).compare(0, pattern.size(), pattern) == 0) matches.push_back(rom);
    }
    if (matches.empty()) return std::nullopt;
    if (matches.size() > 1) {
        std::string names;
        for (const Rom &rom : matches) names += " " + RomText(rom);
        throw UsageError("registration number " + pattern + " is not unique:" + names);
    }
    return matches.front();
}

uint8_t ParseFamilyCode(const std::string &argument) {
    std::string digits = argument;
    // "0x10" becomes "10", giving 16; a bare "0x" is kept whole and fails the hex check.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
    if (digits.empty() || digits.size() > 2 || !AllHex(digits)) {
        throw UsageError("family code '" + argument + "' is not two hex digits");
    }
    return static_cast<uint8_t>(std::stoi(digits, nullptr, 16));
}

}  // namespace ravo_tool
