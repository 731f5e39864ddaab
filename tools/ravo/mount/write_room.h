// The pages that writing a file takes on its device, counted as the file
// operations and program jobs take them, so that a write() the device could
// not store is refused (ENOSPC) when it is made, not at the close that most
// programs and every shell ignore. A file's pages hold 28 bytes each, at
// least one; a directory packet holds 3 entries (the first) or 4. Beside
// the content:
// - a new entry in a directory whose last packet is full takes a page;
// - a replacement writes the new contents under a temporary name before
//   the old entry goes, so the old pages are still in use meanwhile;
// - on EPROM every change of a directory packet moves it to a free page:
//   one for a new file, three for a replacement (the new entry, the old
//   one removed, the rename), none for bytes appended to an add-file.
#pragma once

#include <cstddef>

namespace ravo_tool {

struct WriteRoomQuery {
    bool eprom = false;
    bool addFile = false;
    bool replaces = false;                 // the name exists on the device
    std::size_t entriesInDirectory = 0;    // entries of the directory the file is in
    std::size_t size = 0;                  // the file's new size
    std::size_t onDevice = 0;              // add-files: bytes already on the device
};

struct WriteRoom {
    int content = 0;      // pages for the content
    int directory = 0;    // pages for directory packets
    int total() const { return content + directory; }
};

WriteRoom PagesToWrite(const WriteRoomQuery &query);

}  // namespace ravo_tool
