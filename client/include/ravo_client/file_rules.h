// The rules of the file changes that need more than one library call,
// apart from the bus so that tables can test them (and the Python package
// follows the same tables): the temporary name a file's new contents are
// written under before the old file gives way, where an append cut short
// resumes, and the free pages a page bitmap leaves.
//
// Callers rely on:
// - A temporary name is a valid name that no entry of the directory holds
//   with the file's extension; they are tried in the order given.
// - ResumeFrom answers the first byte that the device does not hold as
//   intended; bytes after it may lie between erased and their value (a
//   programming cut short), which a write ANDed into them completes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ravo_client/device_path.h"

namespace ravo_client {

// Names for the new contents of a replaced file, in the order they are tried.
const std::vector<Name> &TemporaryNames();

// The first temporary name that no entry holds with this extension; none
// when every one is taken.
std::optional<Name> ChooseTemporaryName(const std::vector<FileEntry> &entries, int extension);

// Where an append resumes, given what the add-file holds on the device and
// the whole content it is meant to hold; none when the device holds bytes
// that the intended content cannot come from (more bytes, or a byte with a
// bit programmed that the intended byte has not).
std::optional<std::size_t> ResumeFrom(const std::vector<uint8_t> &onDevice, const std::vector<uint8_t> &intended);

// Pages 0 to pageCount - 1 that the page bitmap marks free.
int FreePagesOf(const std::array<uint8_t, 32> &bitmap, int pageCount);

}  // namespace ravo_client
