// A file of the current directory read whole, as cat and the mount give it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session.h"

namespace ravo_tool {

struct FileContent {
    std::vector<uint8_t> bytes;
    uint32_t counter = 0;  // counter files: the page's counter
};

// An add-file not yet terminated reads as whole pages; with openAddFile the
// erased positions after its last byte are left out. Throws OperationFailed.
FileContent ReadFileContent(Session &session, const Name &name, int extension, bool openAddFile,
                            const std::string &text);

}  // namespace ravo_tool
