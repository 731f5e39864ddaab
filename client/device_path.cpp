/*
 * Converts between path text, the DevicePath structure and the fixed-size records that the device
 * calls take. Parsing goes through ParseLenient, which accepts looser spellings and stores the
 * canonical spelling in text; RequireForm then compares the argument with that spelling when the
 * caller wants it exact. The public parsers add their own limits on files, directories and depth,
 * and refuse by throwing ArgumentRefused. The remaining functions build paths and entries from
 * parts already parsed or read from a directory.
 */
#include "ravo_client/device_path.h"

#include <cctype>
#include <cstring>

#include "ravo_client/errors.h"
#include "ravo_client/vocabulary.h"
#include "trel/file_format.h"

namespace ravo_client {

namespace {

// Three digits at most also keep std::stoi within the range of int.
constexpr std::size_t kMostExtensionDigits = 3;

[[noreturn]] void Refuse(Cause cause, const std::string &path, Fields fields = {}) {
    fields.emplace_back("path", path);
    throw ArgumentRefused(cause, fields);
}

// Pads a short name with spaces and raises it to upper case, so "sub" becomes "SUB ". An empty
// component is refused here, which is how "/A//B" fails.
Name ParseName(const std::string &text, const std::string &path) {
    if (text.empty() || text.size() > kNameLength) Refuse(Cause::NameLength, path, {{"name", text}});
    Name name{' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsNameCharacter(text[i])) {
            Refuse(Cause::NameCharacter, path,
                   {{"name", text}, {"character", std::string(1, text[i])}, {"symbols", kNameSymbols}});
        }
        // std::toupper is undefined for negative values other than EOF, hence the cast through
        // unsigned char.
        name[i] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(text[i])));
    }
    if (!IsValidName(name)) Refuse(Cause::BlankName, path);
    return name;
}

int ParseExtension(const std::string &text, const std::string &path) {
    // A number as the device shows it: no zeros before it, so /INFO.01 is
    // refused in both forms, as the mount refuses it.
    bool number = !text.empty() && text.size() <= kMostExtensionDigits && (text.size() == 1 || text[0] != '0');
    // An empty text has already made number false, and the short circuit below keeps std::stoi
    // away from text that is not a number. "0" passes, "007" and "1234" do not.
    for (char c : text) number = number && std::isdigit(static_cast<unsigned char>(c));
    if (!number || std::stoi(text) > kHighestFileExtension) {
        Refuse(Cause::BadExtension, path, {{"highest", std::to_string(kHighestFileExtension)}});
    }
    return std::stoi(text);
}

// Cuts the argument at slashes, with the leading one optional: "/A/B" and "A/B" both give {"A",
// "B"}. An empty argument and "/" give no parts, which ParseLenient takes as the root. Empty parts
// in the middle are kept so that ParseName can refuse them.
std::vector<std::string> SplitComponents(const std::string &argument) {
    std::vector<std::string> parts;
    std::size_t start = argument.empty() || argument[0] != '/' ? 0 : 1;
    if (start == argument.size()) return parts;
    while (true) {
        std::size_t slash = argument.find('/', start);
        parts.push_back(argument.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // A single trailing slash ("/SUB/") names the directory itself.
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    return parts;
}

std::string ShownText(const DevicePath &path) {
    if (path.isRoot) return "/";
    std::string text;
    for (const Name &directory : path.directories) text += "/" + NameText(directory.data());
    return text + "/" + EntryText(path.name, path.isDirectory() ? kDirectoryExtension : path.extension);
}

// Accepts either case, a missing leading slash and a directory's trailing slash. For example
// "sub/log.5" gives the directory "SUB ", the name "LOG ", extension 5 and the text "/SUB/LOG.5".
DevicePath ParseLenient(const std::string &argument) {
    DevicePath path;
    const std::vector<std::string> parts = SplitComponents(argument);
    if (parts.empty()) {
        path.isRoot = true;
        path.text = "/";
        return path;
    }
    // One part beyond the depth limit is allowed because the last may be a file;
    // ParseDirectoryPath applies the tighter limit to directories.
    if (parts.size() > RAVO_MAX_DEPTH + 1) Refuse(Cause::PathTooDeep, argument);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) path.directories.push_back(ParseName(parts[i], argument));
    const std::string &last = parts.back();
    // Only the last component is split, at its first dot, so "A.1.2" leaves "1.2" as the extension
    // and is refused. Without a dot, substr takes the whole component as the name.
    const std::size_t dot = last.find('.');
    path.name = ParseName(last.substr(0, dot), argument);
    if (dot != std::string::npos) path.extension = ParseExtension(last.substr(dot + 1), argument);
    // Only a directory takes the trailing slash.
    if (!path.isDirectory() && argument.size() > 1 && argument.back() == '/') Refuse(Cause::SlashAfterFile, argument);
    path.text = ShownText(path);
    return path;
}

// The canonical form asks for an exact match, so "/sub" and "/SUB/" are both refused when the
// shown text is "/SUB".
void RequireForm(const std::string &argument, const std::string &shown, PathForm form) {
    if (form == PathForm::Canonical && argument != shown) {
        Refuse(Cause::NotCanonical, argument, {{"shown", shown}});
    }
}

}  // namespace

// For a directory path this is the full list of names leading into it; the root gives an empty
// list. A file's own name would be the last element.
std::vector<Name> DevicePath::components() const {
    std::vector<Name> names = directories;
    if (!isRoot) names.push_back(name);
    return names;
}

// "/A/B.1" gives "/A", while a path directly below the root, and the root itself, give "/".
std::string DevicePath::parentText() const {
    std::string parent;
    for (const Name &directory : directories) parent += "/" + NameText(directory.data());
    return parent.empty() ? "/" : parent;
}

DevicePath ParsePath(const std::string &argument, PathForm form) {
    DevicePath path = ParseLenient(argument);
    RequireForm(argument, path.text, form);
    return path;
}

DevicePath ParseFilePath(const std::string &argument, PathForm form) {
    DevicePath path = ParsePath(argument, form);
    if (path.isRoot || path.isDirectory()) {
        Refuse(Cause::NotFilePath, argument, {{"highest", std::to_string(kHighestFileExtension)}});
    }
    return path;
}

DevicePath ParseDirectoryPath(const std::string &argument, PathForm form) {
    DevicePath path = ParsePath(argument, form);
    if (path.isRoot) return path;
    if (!path.isDirectory()) Refuse(Cause::NotDirectoryPath, argument);
    // The directory counts towards the depth along with its parents, unlike a file in
    // ParseLenient.
    if (path.directories.size() + 1 > RAVO_MAX_DEPTH) Refuse(Cause::PathTooDeep, argument);
    return path;
}

// Compares the canonical form without a slash, since the parsed text of "LOG.5" is "/LOG.5" and
// ParsePath would refuse a bare name. An empty argument parses as the root and is refused as not a
// file.
DevicePath ParseFileName(const std::string &argument, PathForm form) {
    if (argument.find('/') != std::string::npos) Refuse(Cause::NotBareName, argument);
    DevicePath path = ParseLenient(argument);
    if (path.isRoot || path.isDirectory()) {
        Refuse(Cause::NotFilePath, argument, {{"highest", std::to_string(kHighestFileExtension)}});
    }
    RequireForm(argument, EntryText(path.name, path.extension), form);
    return path;
}

// Keeps the directories of the old path and ignores those of newName. The text must be rebuilt, as
// it is stored rather than derived on demand.
DevicePath Renamed(const DevicePath &path, const DevicePath &newName) {
    DevicePath renamed = path;
    renamed.name = newName.name;
    renamed.extension = newName.extension;
    renamed.text = ShownText(renamed);
    return renamed;
}

DevicePath Child(const DevicePath &directory, const FileEntry &entry) {
    DevicePath child;
    child.directories = directory.components();
    child.name = NameOf(entry);
    // A DevicePath marks a directory with -1, whereas a directory entry carries
    // kDirectoryExtension; MakePath translates the same way.
    child.extension = entry.extension == kDirectoryExtension ? -1 : entry.extension;
    child.text = JoinPath(directory.text, EntryText(entry));
    return child;
}

DevicePath MakePath(const std::vector<Name> &directories, const Name &name, int extension) {
    DevicePath path;
    path.directories = directories;
    path.name = name;
    path.extension = extension == kDirectoryExtension ? -1 : extension;
    path.text = ShownText(path);
    return path;
}

bool IsValidName(const Name &name) {
    // The format takes a letter in either case; the structure stores it in upper case.
    for (uint8_t byte : name) {
        if (byte != ravo::ToUpperAscii(byte)) return false;
    }
    return ravo::IsAllowedName(name.data());
}

// Copies as many names as it is given, so the list must fit path.names; callers keep to the depth
// limit. Unused slots stay zero.
DirectoryPath MakeDirectoryPath(const std::vector<Name> &directories) {
    DirectoryPath path{};
    path.count = static_cast<uint8_t>(directories.size());
    path.origin = '\\';
    for (std::size_t i = 0; i < directories.size(); ++i) std::memcpy(path.names[i], directories[i].data(), 4);
    return path;
}

// The extension is narrowed to a byte, so pass kDirectoryExtension for a directory and not the -1
// of a DevicePath.
FileEntry MakeEntry(const Name &name, int extension) {
    FileEntry entry{};
    std::memcpy(entry.name, name.data(), name.size());
    entry.extension = static_cast<uint8_t>(extension);
    return entry;
}

Name NameOf(const FileEntry &entry) {
    Name name;
    std::memcpy(name.data(), entry.name, name.size());
    return name;
}

// Drops the padding at the end but keeps spaces inside a name, and shows unprintable bytes as '?'.
// A name of nothing but spaces gives an empty text.
std::string NameText(const uint8_t name[4]) {
    std::string text;
    for (std::size_t i = 0; i < kNameLength; ++i) {
        const unsigned char c = name[i];
        text += std::isprint(c) ? static_cast<char>(c) : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string EntryText(const Name &name, int extension) {
    std::string text = NameText(name.data());
    if (extension != kDirectoryExtension) text += "." + std::to_string(extension);
    return text;
}

std::string EntryText(const FileEntry &entry) { return EntryText(NameOf(entry), entry.extension); }

// The root already ends in a slash, so it is left out: "/" and "A.1" give "/A.1", not "//A.1".
std::string JoinPath(const std::string &directory, const std::string &entryText) {
    return (directory == "/" ? "" : directory) + "/" + entryText;
}

}  // namespace ravo_client
