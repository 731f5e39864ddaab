// Directory listings the mount has read, kept for the life of the library's
// page cache (8 seconds), so that a listing repeated within it asks nothing
// of the bus. The mount owns the port: between reads a listing changes only
// through the mount, which forgets what it changes, or when its device
// leaves, which forgets the device.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "mount_client.h"

namespace ravo_mount {

struct ListedEntry {
    FileEntry entry{};
    std::optional<std::size_t> size;  // content bytes, once read
    uint32_t counter = 0;             // counter files, once read
};

struct Listing {
    std::vector<ListedEntry> entries;
    std::array<uint8_t, 32> bitmap{};  // the device's page bitmap as the listing gave it
    bool hasStructure = true;           // false: the root could not be read as a directory
    // The file operations could not list the directory (an entry they
    // refuse): its entries were read from its pages, and the bitmap is not
    // known. Nothing is changed in it, nor anywhere on the device when it is
    // the root.
    bool readFromPages = false;
    std::optional<std::vector<int>> chainPages;  // the pages of the directory's chain, once read
    std::chrono::steady_clock::time_point readAt;  // when the reading began
};

class DirectoryCache {
  public:
    // The listing when it is younger than the page cache's life, else null.
    Listing *find(const Rom &rom, const std::vector<Name> &directories);
    Listing &store(const Rom &rom, const std::vector<Name> &directories, Listing listing);
    // The directory and everything below it.
    void forget(const Rom &rom, const std::vector<Name> &directories);
    // The directory's listing alone.
    void forgetListing(const Rom &rom, const std::vector<Name> &directories);
    void forgetDevice(const Rom &rom);

  private:
    std::map<std::pair<Rom, std::vector<Name>>, Listing> listings_;
};

}  // namespace ravo_mount
