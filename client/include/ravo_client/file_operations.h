// The file operations of the current directory of the current device, each
// one short sequence of library calls: list, read whole, write a new file,
// append to an add-file or write into it, rename. The building blocks of
// files.h, which chooses the device and the directory and wraps changes in
// their program job.
//
// Callers rely on:
// - Each throws OperationFailed and leaves no file handle open.
// - A listing leaves out the "." and ".." records of a subdirectory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ravo_client/device_path.h"
#include "ravo_client/program_job.h"

namespace ravo_client {

class Session;

bool IsDotRecord(const FileEntry &entry);

// Makes the directory current and lists it. With bitmap, also gives the
// device's page bitmap that the listing delivered.
std::vector<FileEntry> ListDirectory(Session &session, const std::vector<Name> &directories, const std::string &text,
                                     std::array<uint8_t, 32> *bitmap = nullptr);

// A file read whole.
struct FileContent {
    std::vector<uint8_t> bytes;
    uint32_t counter = 0;  // counter files: the page's counter
};

// An add-file not yet terminated reads as whole pages; with openAddFile the
// erased positions after its last byte are left out.
FileContent ReadFileContent(Session &session, const Name &name, int extension, bool openAddFile,
                            const std::string &text);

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

}  // namespace ravo_client
