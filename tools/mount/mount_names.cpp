/*
 * Turns mount path text into the client's parsed paths, and stored names back into text. The two
 * ways treat trouble differently: parsing turns the client's refusal into an errno for the caller,
 * while showing a stored name refuses nothing and escapes what the name rules exclude. No state is
 * kept between calls.
 */
#include "mount_names.h"

#include <cstdio>
#include <cstring>

#include "fs_error.h"

namespace ravo_mount {

using namespace ravo_client;

// Each parse finishes before the assignment, so a refusal leaves *out as it was. Exceptions other
// than ArgumentRefused pass through.
int ParseMountEntry(const std::string &text, NameUse use, DevicePath *out) {
    try {
        switch (use) {
        case NameUse::File:
            *out = ParseFilePath(text, PathForm::Canonical);
            break;
        case NameUse::Directory:
            *out = ParseDirectoryPath(text, PathForm::Canonical);
            break;
        case NameUse::NewName:
            *out = ParseFileName(text, PathForm::Canonical);
            break;
        case NameUse::Any:
            *out = ParsePath(text, PathForm::Canonical);
            break;
        }
    } catch (const ArgumentRefused &refused) {
        return ErrnoOf(refused.category());
    }
    return 0;
}

EntryName EntryNameOf(const FileEntry &entry) { return {NameOf(entry), entry.extension}; }

EntryName EntryNameOf(const DevicePath &path) {
    return {path.name, path.isDirectory() ? kDirectoryExtension : path.extension};
}

std::string EntryNameText(const EntryName &name) { return EntryText(name.name, name.extension); }

std::string ShownName(const FileEntry &entry) {
    std::size_t length = kNameLength;
    while (length > 0 && entry.name[length - 1] == ' ') --length;
    // With nothing but padding the loop would leave an empty name, so the full length is restored
    // and each space is escaped.
    const bool onlySpaces = length == 0;
    if (onlySpaces) length = kNameLength;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<char>(entry.name[i]);
        if (!onlySpaces && IsNameCharacter(byte)) {
            text += byte;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "+%02X", entry.name[i]);
            text += escaped;
        }
    }
    if (entry.extension != kDirectoryExtension) text += "." + std::to_string(entry.extension);
    return text;
}

std::vector<std::string> SplitText(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // An empty part has end equal to start and is skipped: "a,,b" gives a and b, and an empty text
    // gives nothing.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace ravo_mount
