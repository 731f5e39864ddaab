#include "filestruct/names.h"

#include <cstring>

namespace ravo {

namespace {

constexpr char kPunctuation[] = " !#$%&'-@^_`{}~";

bool IsNameCharacter(uint8_t upper) {
    if (upper >= 'A' && upper <= 'Z') return true;
    if (upper >= '1' && upper <= '9') return true;
    return upper != 0 && std::strchr(kPunctuation, upper) != nullptr;
}

}  // namespace

uint8_t ToUpperAscii(uint8_t character) {
    if (character >= 'a' && character <= 'z') return static_cast<uint8_t>(character - 'a' + 'A');
    return character;
}

int32_t CheckFileName(uint8_t name[4]) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t upper = ToUpperAscii(name[i]);
        if (!IsNameCharacter(upper)) return 0;
        name[i] = upper;
    }
    return 1;
}

bool ValidEntryName(FileEntry *entry) { return entry != nullptr && CheckFileName(entry->name) != 0; }

bool NameMatches(const uint8_t stored[4], const uint8_t name[4]) {
    for (int i = 0; i < 4; ++i) {
        if (ToUpperAscii(stored[i]) != name[i]) return false;
    }
    return true;
}

}  // namespace ravo
