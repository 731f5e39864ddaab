#include "filestruct/names.h"

namespace ravo {

int32_t CheckFileName(uint8_t name[4]) {
    for (int i = 0; i < kNameBytes; ++i) {
        if (!IsNameCharacter(name[i])) return 0;
        name[i] = ToUpperAscii(name[i]);
    }
    return IsAllowedName(name) ? 1 : 0;
}

bool ValidEntryName(FileEntry *entry) { return entry != nullptr && CheckFileName(entry->name) != 0; }

bool NameMatches(const uint8_t stored[4], const uint8_t name[4]) {
    for (int i = 0; i < kNameBytes; ++i) {
        if (ToUpperAscii(stored[i]) != name[i]) return false;
    }
    return true;
}

}  // namespace ravo
