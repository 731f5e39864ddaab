// The file changes that put, append and mv make, in the current directory of
// the current device; the mount makes the same ones. Each throws
// OperationFailed and leaves no file handle open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program_job.h"
#include "session.h"

namespace ravo_tool {

// A file that does not exist yet, written whole.
void WriteNewFile(Session &session, const Name &name, int extension, const std::vector<uint8_t> &data,
                  const std::string &text);

// Appends to the add-file (NAME.100), making it when it is not there yet.
// Appending to pages already in use programs single bytes; a new file also
// needs its directory entry, a whole packet.
Programming AppendToAddFile(Session &session, const Name &name, const std::vector<uint8_t> &data,
                            const std::string &text);
// Writes into the add-file from offset, each byte ANDed into the one already
// there, so that a byte left half programmed still takes its value.
void WriteIntoAddFile(Session &session, const Name &name, std::size_t offset, const std::vector<uint8_t> &data,
                      const std::string &text);

void RenameFile(Session &session, const Name &name, int extension, const Name &newName, int newExtension,
                const std::string &text, const std::string &newText);

}  // namespace ravo_tool
