#include "directory_listing.h"

#include <cstring>

#include "errors.h"

namespace ravo_tool {

bool IsDotRecord(const FileEntry &entry) {
    return entry.extension == kDirectoryExtension && entry.name[0] == '.' &&
           (std::memcmp(entry.name, ".   ", 4) == 0 || std::memcmp(entry.name, "..  ", 4) == 0);
}

std::vector<FileEntry> ListDirectory(Session &session, const std::vector<Name> &directories, const std::string &text,
                                     std::array<uint8_t, 32> *bitmap) {
    session.changeDirectory(directories, text);
    std::vector<FileEntry> entries;
    FileEntry entry{};
    int32_t result = RequireFiles(RavoFirstFile(session.handle(), session.state(), &entry), "listing " + text);
    // A directory of a 256-page device holds at most about a thousand entries.
    for (int step = 0; result > 0 && step < 2048; ++step) {
        if (!IsDotRecord(entry)) entries.push_back(entry);
        result = RequireFiles(RavoNextFile(session.handle(), session.state(), &entry), "listing " + text);
    }
    // Every record, and the answer that ends the listing, carries the bitmap.
    if (bitmap) std::memcpy(bitmap->data(), entry.bitmap, bitmap->size());
    return entries;
}

}  // namespace ravo_tool
