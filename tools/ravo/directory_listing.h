// Listing one directory of the current device, without its "." and ".."
// records.
#pragma once

#include <string>
#include <vector>

#include "session.h"

namespace ravo_tool {

bool IsDotRecord(const FileEntry &entry);

// Makes the directory current and lists it; throws OperationFailed.
std::vector<FileEntry> ListDirectory(Session &session, const std::vector<Name> &directories, const std::string &text);

}  // namespace ravo_tool
