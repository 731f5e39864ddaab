// The rule for names of the file structure, in one place for the library's
// name check and for programs that judge stored names (the structure check):
// a name is 4 bytes, each a letter (a-z taken as A-Z), a digit 1 to 9 or one
// of " !#$%&'-@^_`{}~", and at least one of them not a space, since a shorter
// name is padded with spaces and a name of spaces alone is no name.
#pragma once

#include <cstdint>

namespace ravo {

constexpr int kNameBytes = 4;
constexpr char kNamePunctuation[] = " !#$%&'-@^_`{}~";

// a to z give A to Z; every other value unchanged.
constexpr uint8_t ToUpperAscii(uint8_t character) {
    return character >= 'a' && character <= 'z' ? static_cast<uint8_t>(character - 'a' + 'A') : character;
}

// True for a byte a name may hold, taken without case.
constexpr bool IsNameCharacter(uint8_t character) {
    const uint8_t upper = ToUpperAscii(character);
    if (upper >= 'A' && upper <= 'Z') return true;
    if (upper >= '1' && upper <= '9') return true;
    for (const char punctuation : kNamePunctuation)
        if (punctuation != 0 && upper == static_cast<uint8_t>(punctuation)) return true;
    return false;
}

// True when the 4 bytes, taken without case, make a name the library accepts.
constexpr bool IsAllowedName(const uint8_t name[kNameBytes]) {
    bool blank = true;
    for (int i = 0; i < kNameBytes; ++i) {
        if (!IsNameCharacter(name[i])) return false;
        if (name[i] != ' ') blank = false;
    }
    return !blank;
}

}  // namespace ravo
