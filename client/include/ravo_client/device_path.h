// Paths of files and directories on a device: /SUB/NAME.EXT from the root,
// each name 1 to 4 characters, EXT the numeric extension. One parser for
// every front end, checked before any device is touched.
//
// Two forms are taken:
// - Lenient (the tool and the Python package): names in either case, a
//   relative path taken from the root, spaces after a name allowed, one
//   trailing slash on a directory. An extension is a number without zeros
//   before it in both forms.
// - Canonical (the mount): only the text the device shows, as Text gives
//   it: upper case, no padding, the extension in plain decimal.
// Both refuse the same names: a lenient path is accepted exactly when its
// canonical text is.
//
// Callers rely on:
// - A name is stored as 4 bytes, upper case, padded with spaces; it needs
//   one character that is not a space, and every byte is a name character
//   (vocabulary.h).
// - A refused path raises ArgumentRefused with the cause named.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ravoapi.h"

namespace ravo_client {

using Name = std::array<uint8_t, 4>;  // upper case, padded with spaces

enum class PathForm { Lenient, Canonical };

struct DevicePath {
    std::vector<Name> directories;  // from the root, without the last component
    Name name{};                    // the last component; unused when isRoot
    int extension = -1;             // -1: the last component has none (a directory)
    bool isRoot = false;
    std::string text;               // as the device shows it: /SUB/NAME.EXT

    bool isDirectory() const { return extension < 0; }
    // A directory's names from the root, itself included.
    std::vector<Name> components() const;
    // The text of the directory that holds the last component.
    std::string parentText() const;
};

// Any path: the root, a directory or a file.
DevicePath ParsePath(const std::string &argument, PathForm form = PathForm::Lenient);
// A file: the last component carries an extension (0 to 101).
DevicePath ParseFilePath(const std::string &argument, PathForm form = PathForm::Lenient);
// A directory (no extension); "/" (and, lenient, "") is the root.
DevicePath ParseDirectoryPath(const std::string &argument, PathForm form = PathForm::Lenient);
// A bare NAME.EXT, the new name of a rename.
DevicePath ParseFileName(const std::string &argument, PathForm form = PathForm::Lenient);

// The same path with another last component, in the same directory.
DevicePath Renamed(const DevicePath &path, const DevicePath &newName);
// The path of an entry listed in a directory, as it is stored.
DevicePath Child(const DevicePath &directory, const FileEntry &entry);
// The path of the entry `name` (with its extension; kDirectoryExtension for
// a directory) in the directory the names lead to from the root.
DevicePath MakePath(const std::vector<Name> &directories, const Name &name, int extension);

// Whether 4 stored bytes make a name the structure holds: each a name
// character (letters in upper case), not all of them spaces.
bool IsValidName(const Name &name);

DirectoryPath MakeDirectoryPath(const std::vector<Name> &directories);
FileEntry MakeEntry(const Name &name, int extension);
Name NameOf(const FileEntry &entry);

// The stored name without its padding, unprintable bytes as '?'; and
// NAME.EXT (NAME for directories).
std::string NameText(const uint8_t name[4]);
std::string EntryText(const FileEntry &entry);
std::string EntryText(const Name &name, int extension);
// /SUB/NAME.EXT of an entry in the directory whose text is `directory`.
std::string JoinPath(const std::string &directory, const std::string &entryText);

}  // namespace ravo_client
