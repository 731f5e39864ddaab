// The directory tree as the soak expects the device to hold it: for every
// directory (by its path of names from the root) its entries by "NAME.ext".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace soak {

using Bytes = std::vector<uint8_t>;

struct Item {
    bool directory = false;
    Bytes content;          // files only
    uint8_t attribute = 0;  // 0, 1 for a protected file, 2 for a marked directory
    bool operator==(const Item &other) const {
        return directory == other.directory && content == other.content && attribute == other.attribute;
    }
};

using Listing = std::map<std::string, Item>;  // "NAME.ext" -> item
using Path = std::vector<std::string>;        // 4-character names from the root

std::string Key(const std::string &name, uint8_t extension);
std::string Describe(const Listing &listing);

class DirectoryModel {
  public:
    DirectoryModel() { directories_[Path{}] = {}; }

    Path &current() { return current_; }
    const Path &current() const { return current_; }
    Listing &here() { return directories_[current_]; }
    const Listing *at(const Path &path) const;
    const std::map<Path, Listing> &all() const { return directories_; }

    void addDirectory(const std::string &name);
    // Only ever called for an empty directory.
    void removeDirectory(const std::string &name);
    // An empty root, current again (after a format).
    void clear();

  private:
    std::map<Path, Listing> directories_;
    Path current_;
};

}  // namespace soak
