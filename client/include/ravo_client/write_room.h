// The pages that writing a file takes on its device, counted as the file
// operations and program jobs take them, so that a front end can refuse a
// write the device could not store when it is made (the mount's write(),
// which most programs and every shell trust more than the close). A file's
// pages hold 28 bytes each, at least one; a directory's first packet holds 3
// entries, each later one 4, and a new entry goes into the first packet with
// room. Beside the content:
// - a new entry in a directory whose packets are all full takes a page;
// - a replacement (files.h) writes the new contents under a temporary name
//   before the old entry goes, so the old pages are still in use meanwhile;
// - on EPROM every directory packet a program job changes moves to a free
//   page once, however often the job changed it: a new file moves one; a
//   replacement moves the packet of the old entry and the one that takes the
//   new entry, one when the directory is a single packet; bytes appended to
//   an add-file move none.
//
// Callers rely on:
// - The count is never too few. Entries are not moved between packets, so a
//   directory with gaps may have room the entry count does not show: the
//   count is then one page too many.
#pragma once

#include <cstddef>

namespace ravo_client {

struct WriteRoomQuery {
    bool eprom = false;
    bool addFile = false;
    bool replaces = false;               // the name exists on the device
    std::size_t entriesInDirectory = 0;  // entries of the directory the file is in
    std::size_t directoryPackets = 0;    // packets of its chain; 0 when not known
    std::size_t size = 0;                // the file's new size
    std::size_t onDevice = 0;            // add-files: bytes already on the device
};

struct WriteRoom {
    int content = 0;    // pages for the content
    int directory = 0;  // pages for directory packets
    int total() const { return content + directory; }
};

WriteRoom PagesToWrite(const WriteRoomQuery &query);

}  // namespace ravo_client
