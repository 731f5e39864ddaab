// Names of the file structure in the mount: NAME.EXT for files and NAME for
// directories, as the tool prints them (upper case, no trailing spaces, the
// extension in decimal). Only that form is taken, so one entry has one name.
#pragma once

#include <string>
#include <vector>

#include "client.h"

namespace ravo_tool {

struct EntryName {
    Name name{};
    int extension = kDirectoryExtension;  // a name without extension is a directory
};

// 0 and the name in out, or the errno for a name the structure cannot hold:
// ENAMETOOLONG for more than 4 characters or an extension of more than 3
// digits, EINVAL for anything else.
int ParseEntryName(const std::string &component, EntryName *out);

EntryName EntryNameOf(const FileEntry &entry);

// An entry's name in the mount: as the tool prints it. A stored name the
// name rules refuse (written elsewhere, or damaged) is still listed: each
// byte outside the name set, and every byte of a name of spaces only, shows
// as '+' and two hex digits ("A+2FB.1" for A/B, "+00+00+00+00.1"). No valid
// name holds a '+', so an escaped name never meets a name the device can
// hold, and it names one stored name.
std::string ShownName(const FileEntry &entry);

// The non-empty parts of text between separators: path components, option lists.
std::vector<std::string> SplitText(const std::string &text, char separator);
std::string EntryNameText(const EntryName &name);

}  // namespace ravo_tool
