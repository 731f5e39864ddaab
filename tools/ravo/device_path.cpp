/*
 * Turns a path argument into the space-padded, upper-case names that the library's structures
 * take, and such names back into text. The argument is cut at its slashes, each piece is checked,
 * and the result keeps its stored form for later messages; the parsers for files, directories and
 * new names only narrow what the general one accepts. Bad input leaves as UsageError, and no
 * session is involved. The builders of library structures check nothing themselves and rely on
 * names already parsed.
 */
#include "device_path.h"

#include <cctype>
#include <cstring>

#include "errors.h"

namespace ravo_tool {

namespace {

// Name characters of the file structure besides letters and the digits 1-9.
constexpr char kNameSymbols[] = " !#$%&'-@^_`{}~";

Name ParseName(const std::string &text, const std::string &path) {
    if (text.empty() || text.size() > 4) {
        throw UsageError("'" + text + "' in '" + path + "' is not a name of 1 to 4 characters");
    }
    // Starts as four spaces, so a shorter name is padded: "ab" becomes 'A', 'B', ' ', ' '.
    Name name{' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsNameCharacter(text[i])) {
            throw UsageError("'" + text + "' in '" + path +
                             "' holds a character names cannot have (letters, digits 1-9 and " + kNameSymbols +
                             " are allowed)");
        }
        name[i] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(text[i])));
    }
    return name;
}

int ParseExtension(const std::string &text, const std::string &path) {
    if (text.empty() || text.size() > 3) throw UsageError("extension of '" + path + "' is not a number from 0 to 101");
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            throw UsageError("extension of '" + path + "' is not a number from 0 to 101");
        }
    }
    // At most three digits get here, so stoi can neither throw nor overflow. Leading zeros pass:
    // "007" gives 7.
    int extension = std::stoi(text);
    if (extension > kCounterFileExtension) throw UsageError("extension of '" + path + "' is not a number from 0 to 101");
    return extension;
}

std::vector<std::string> SplitComponents(const std::string &argument) {
    std::vector<std::string> parts;
    // A leading slash is optional: "SUB/A.1" and "/SUB/A.1" split alike. Both "" and "/" give no
    // parts, which the caller takes as the root.
    std::size_t start = argument.empty() || argument[0] != '/' ? 0 : 1;
    if (start == argument.size()) return parts;
    while (true) {
        std::size_t slash = argument.find('/', start);
        // A doubled slash yields an empty part, which ParseName later refuses: "/A//B.1" gives
        // "A", "" and "B.1".
        parts.push_back(argument.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // A single trailing slash ("/SUB/") names the directory itself.
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    return parts;
}

// The path as the device stores it: /SUB/NAME.EXT in upper case.
std::string StoredText(const DevicePath &path) {
    if (path.isRoot) return "/";
    std::string text;
    for (const Name &directory : path.directories) text += "/" + NameText(directory.data());
    text += "/" + NameText(path.name.data());
    if (path.extension >= 0) text += "." + std::to_string(path.extension);
    return text;
}

}  // namespace

bool IsNameCharacter(char c) {
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
    if (c >= '1' && c <= '9') return true;
    // strchr also matches the terminator of the symbol list, so a zero byte has to be ruled out
    // first.
    return c != '\0' && std::strchr(kNameSymbols, c) != nullptr;
}

DevicePath ParseDevicePath(const std::string &argument) {
    DevicePath path;
    std::vector<std::string> parts = SplitComponents(argument);
    if (parts.empty()) {
        path.isRoot = true;
        path.text = "/";
        return path;
    }
    // RAVO_MAX_DEPTH counts directories; the one part more is the last component.
    if (parts.size() > RAVO_MAX_DEPTH + 1) throw UsageError("'" + argument + "' is deeper than the file structure allows");
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) path.directories.push_back(ParseName(parts[i], argument));
    const std::string &last = parts.back();
    std::size_t dot = last.find('.');
    // The name ends at the first dot, so "A.1.2" is refused for the extension "1.2" and "A." for
    // an empty one.
    path.name = ParseName(last.substr(0, dot), argument);
    if (dot != std::string::npos) path.extension = ParseExtension(last.substr(dot + 1), argument);
    path.text = StoredText(path);
    return path;
}

DevicePath ParseFilePath(const std::string &argument) {
    DevicePath path = ParseDevicePath(argument);
    if (path.isRoot || path.extension < 0) {
        throw UsageError("'" + argument + "' is not a file path (NAME.EXT, EXT a number from 0 to 101)");
    }
    return path;
}

DevicePath ParseDirectoryPath(const std::string &argument) {
    DevicePath path = ParseDevicePath(argument);
    if (path.isRoot) return path;
    if (path.extension >= 0) throw UsageError("'" + argument + "' is not a directory path (directories have no extension)");
    // The last component is itself a directory here and counts as a level, so this limit is one
    // part tighter than that of ParseDevicePath.
    if (path.directories.size() + 1 > RAVO_MAX_DEPTH) {
        throw UsageError("'" + argument + "' is deeper than the file structure allows");
    }
    return path;
}

DevicePath ParseFileName(const std::string &argument) {
    if (argument.find('/') != std::string::npos) {
        throw UsageError("new name '" + argument + "' must be a bare NAME.EXT in the same directory");
    }
    return ParseFilePath(argument);
}

DirectoryPath MakeDirectoryPath(const std::vector<Name> &directories) {
    DirectoryPath path{};
    path.count = static_cast<uint8_t>(directories.size());
    path.origin = '\\';
    for (std::size_t i = 0; i < directories.size(); ++i) std::memcpy(path.names[i], directories[i].data(), 4);
    return path;
}

FileEntry MakeEntry(const Name &name, int extension) {
    FileEntry entry{};
    std::memcpy(entry.name, name.data(), 4);
    entry.extension = static_cast<uint8_t>(extension);
    return entry;
}

std::string NameText(const uint8_t name[4]) {
    std::string text;
    // The stored name has no terminator and is read by count; a byte that cannot be printed shows
    // as '?'.
    for (int i = 0; i < 4; ++i) {
        unsigned char c = name[i];
        text += std::isprint(c) ? static_cast<char>(c) : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string EntryText(const FileEntry &entry) {
    std::string text = NameText(entry.name);
    if (entry.extension != kDirectoryExtension) text += "." + std::to_string(entry.extension);
    return text;
}

}  // namespace ravo_tool
