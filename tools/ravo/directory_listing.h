// Listing one directory of the current device, without its "." and ".."
// records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "session.h"

namespace ravo_tool {

bool IsDotRecord(const FileEntry &entry);

// Makes the directory current and lists it; throws OperationFailed. With
// bitmap, also gives the device's page bitmap that the listing delivered.
std::vector<FileEntry> ListDirectory(Session &session, const std::vector<Name> &directories, const std::string &text,
                                     std::array<uint8_t, 32> *bitmap = nullptr);

}  // namespace ravo_tool
