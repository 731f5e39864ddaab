// The caller's file record as the file operations take it, and its name as
// the tests print it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "ravoapi.h"

namespace testcommon {

// A record naming a file or directory: the first four characters of the
// name (padded with spaces) and the extension byte; everything else 0.
inline FileEntry Entry(std::string_view name, uint8_t extension) {
    FileEntry entry{};
    std::memset(entry.name, ' ', sizeof entry.name);
    std::memcpy(entry.name, name.data(), name.size() < sizeof entry.name ? name.size() : sizeof entry.name);
    entry.extension = extension;
    return entry;
}

// "NAME.ext", the extension in decimal.
inline std::string NameOf(const FileEntry &entry) {
    return std::string(reinterpret_cast<const char *>(entry.name), sizeof entry.name) + "." +
           std::to_string(entry.extension);
}

}  // namespace testcommon
