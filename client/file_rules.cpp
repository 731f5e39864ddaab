#include "ravo_client/file_rules.h"

#include <algorithm>
#include <cstring>

namespace ravo_client {

const std::vector<Name> &TemporaryNames() {
    static const std::vector<Name> kNames = [] {
        std::vector<Name> names = {{'~', 'N', 'E', 'W'}};
        for (char first = '1'; first <= '9'; ++first) {
            for (char second = '1'; second <= '9'; ++second) {
                names.push_back({'~', 'N', static_cast<uint8_t>(first), static_cast<uint8_t>(second)});
            }
        }
        return names;
    }();
    return kNames;
}

std::optional<Name> ChooseTemporaryName(const std::vector<FileEntry> &entries, int extension) {
    for (const Name &candidate : TemporaryNames()) {
        const bool taken = std::any_of(entries.begin(), entries.end(), [&](const FileEntry &entry) {
            return entry.extension == extension && std::memcmp(entry.name, candidate.data(), candidate.size()) == 0;
        });
        if (!taken) return candidate;
    }
    return std::nullopt;
}

std::optional<std::size_t> ResumeFrom(const std::vector<uint8_t> &onDevice, const std::vector<uint8_t> &intended) {
    if (onDevice.size() > intended.size()) return std::nullopt;
    std::size_t same = 0;
    while (same < onDevice.size() && onDevice[same] == intended[same]) ++same;
    for (std::size_t i = same; i < onDevice.size(); ++i) {
        // Programming only clears bits: a bit cleared that the intended byte keeps cannot come back.
        if ((onDevice[i] & intended[i]) != intended[i]) return std::nullopt;
    }
    return same;
}

int FreePagesOf(const std::array<uint8_t, 32> &bitmap, int pageCount) {
    int free = 0;
    for (int page = 0; page < pageCount && page < static_cast<int>(bitmap.size()) * 8; ++page) {
        if ((bitmap[static_cast<std::size_t>(page / 8)] & (1 << (page % 8))) == 0) ++free;
    }
    return free;
}

}  // namespace ravo_client
