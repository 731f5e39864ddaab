// Names of the file structure in the mount: NAME.EXT for files and NAME for
// directories, in the one form the devices show them, the client's
// canonical form (device_path.h: upper case, no padding, the extension in
// plain decimal). The lenient form the tool and the Python package take
// (lower case, zeros before an extension) is not taken here: a filesystem
// shows each entry under one name, and a second spelling of it would be a
// second file to every program. A name only the lenient form takes is, to
// the mount, a name the device cannot hold (temporary_files.h).
#pragma once

#include <string>
#include <vector>

#include "ravo_client/device_path.h"
#include "ravo_client/vocabulary.h"

namespace ravo_mount {

using ravo_client::DevicePath;
using ravo_client::Name;

struct EntryName {
    Name name{};
    int extension = ravo_client::kDirectoryExtension;  // a name without extension is a directory
};

// What a name is parsed for: a new file or a new directory (the whole
// device path), the new name of a rename (the last component alone), or
// any entry.
enum class NameUse { File, Directory, NewName, Any };

// 0 and the path, or the errno of the client's refusal of it (ErrnoOf its
// kind: EINVAL, or ENAMETOOLONG for a name or a path too long). `text` is
// the device path for File, Directory and Any ("/SUB/NAME.EXT"), the last
// component for NewName.
int ParseMountEntry(const std::string &text, NameUse use, DevicePath *out);

EntryName EntryNameOf(const FileEntry &entry);
EntryName EntryNameOf(const DevicePath &path);
// NAME.EXT, or NAME for a directory.
std::string EntryNameText(const EntryName &name);

// An entry's name in the mount: as the device shows it. A stored name the
// name rules refuse (written elsewhere, or damaged) is still listed: each
// byte outside the name set, and every byte of a name of spaces only, shows
// as '+' and two hex digits ("A+2FB.1" for A/B, "+00+00+00+00.1"). No valid
// name holds a '+', so an escaped name never meets a name the device can
// hold, and it names one stored name.
std::string ShownName(const FileEntry &entry);

// The non-empty parts of text between separators: path components, option lists.
std::vector<std::string> SplitText(const std::string &text, char separator);

}  // namespace ravo_mount
