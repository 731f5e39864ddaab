// Replacing a file's contents so that a crash, a full disk or a name planted
// by another user never costs the old contents: the new text goes into a file
// created exclusively beside the target, synced, given the old file's mode
// and group, and renamed over it.
#pragma once

#include <string>

namespace trelsim {

// Replaces the contents of `path` (created when it does not exist). A path
// that is a symbolic link of the caller's (or root's) is replaced at its
// target. Throws std::system_error naming the path and the reason; the old
// file is then left as it was.
void ReplaceFile(const std::string &path, const std::string &contents);

// Throws as ReplaceFile would if `path` could not be replaced now; changes
// nothing.
void CheckReplaceable(const std::string &path);

}  // namespace trelsim
