/*
 * Translates between path components and the padded names stored on a device. Parsing refuses
 * alternative spellings instead of normalising them, and reports an errno, writing its output only
 * on success. Printing takes whatever bytes are stored and escapes those the name rules refuse, so
 * its result need not parse again.
 */
#include "mount_names.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ravo_tool {

namespace {

constexpr std::size_t kNameLength = 4;
constexpr std::size_t kExtensionDigits = 3;

int ParseName(const std::string &text, Name *out) {
    if (text.empty()) return EINVAL;
    // Length is judged before content, so a name that is too long gives ENAMETOOLONG whatever it
    // contains.
    if (text.size() > kNameLength) return ENAMETOOLONG;
    // A trailing space would stand for the padding and make a second name.
    if (text.back() == ' ') return EINVAL;
    // Short names keep the padding: "AB" becomes A, B and two spaces.
    Name name{' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!IsNameCharacter(c) || std::islower(static_cast<unsigned char>(c))) return EINVAL;
        name[i] = static_cast<uint8_t>(c);
    }
    *out = name;
    return 0;
}

int ParseExtension(const std::string &text, int *out) {
    if (text.empty()) return EINVAL;
    if (text.size() > kExtensionDigits) return ENAMETOOLONG;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return EINVAL;
    }
    // Otherwise "7" and "007" would name the same file. A lone "0" passes.
    if (text.size() > 1 && text[0] == '0') return EINVAL;
    int extension = std::stoi(text);
    if (extension > kCounterFileExtension) return EINVAL;
    *out = extension;
    return 0;
}

}  // namespace

int ParseEntryName(const std::string &component, EntryName *out) {
    // The first dot splits, so "A.1.2" fails on the extension "1.2", and "AB." on an empty one.
    // Without a dot the whole component is the name and the extension keeps its directory default.
    std::size_t dot = component.find('.');
    EntryName parsed;
    if (int error = ParseName(component.substr(0, dot), &parsed.name)) return error;
    if (dot != std::string::npos) {
        if (int error = ParseExtension(component.substr(dot + 1), &parsed.extension)) return error;
    }
    *out = parsed;
    return 0;
}

EntryName EntryNameOf(const FileEntry &entry) {
    EntryName name;
    std::memcpy(name.name.data(), entry.name, name.name.size());
    name.extension = entry.extension;
    return name;
}

std::string ShownName(const FileEntry &entry) {
    std::size_t length = kNameLength;
    while (length > 0 && entry.name[length - 1] == ' ') --length;
    // Trimming would leave nothing to show, so all four spaces are kept and escaped, as
    // "+20+20+20+20".
    const bool onlySpaces = length == 0;
    if (onlySpaces) length = kNameLength;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<char>(entry.name[i]);
        if (!onlySpaces && IsNameCharacter(byte)) {
            text += byte;
        } else {
            // Exactly fits the plus sign, two digits and the terminator.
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
    // Empty parts are skipped: "/A//B" split at '/' gives "A" and "B". At the end of the text,
    // start passes its size and the loop stops.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string EntryNameText(const EntryName &name) { return EntryText(MakeEntry(name.name, name.extension)); }

}  // namespace ravo_tool
