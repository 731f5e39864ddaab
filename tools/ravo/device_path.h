// Paths of files and directories on a device as the tool takes them:
// /SUB/NAME.EXT from the root, each name 1 to 4 characters, EXT the numeric
// extension. Checked here, before any device is touched.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ravoapi.h"

namespace ravo_tool {

using Name = std::array<uint8_t, 4>;  // upper case, padded with spaces

constexpr int kDirectoryExtension = 127;
constexpr int kAddFileExtension = 100;
constexpr int kCounterFileExtension = 101;

struct DevicePath {
    std::vector<Name> directories;  // from the root
    Name name{};                    // last component; unused when isRoot
    int extension = -1;             // -1: the last component has none
    bool isRoot = false;
    std::string text;               // as stored (upper case), for messages
};

// A letter (either case), a digit 1-9 or one of the symbols names may hold.
bool IsNameCharacter(char c);

// Throws UsageError for a path the file structure cannot hold.
DevicePath ParseDevicePath(const std::string &argument);

// A file path: the last component must carry an extension from 0 to 101.
DevicePath ParseFilePath(const std::string &argument);

// A directory path (no extensions); "/" or "" is the root.
DevicePath ParseDirectoryPath(const std::string &argument);

// A bare NAME.EXT for renaming.
DevicePath ParseFileName(const std::string &argument);

DirectoryPath MakeDirectoryPath(const std::vector<Name> &directories);
FileEntry MakeEntry(const Name &name, int extension);

// The stored name without its padding, and NAME.EXT (or NAME for directories).
std::string NameText(const uint8_t name[4]);
std::string EntryText(const FileEntry &entry);

}  // namespace ravo_tool
