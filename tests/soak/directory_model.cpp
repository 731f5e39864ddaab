/*
 * Keeps the expected tree as a flat map from path to listing. A subdirectory is therefore recorded
 * twice, as an entry in its parent and as a listing of its own, and the methods here change both
 * together.
 */
#include "directory_model.h"

#include <sstream>

namespace soak {

std::string Key(const std::string &name, uint8_t extension) { return name + "." + std::to_string(extension); }

std::string Describe(const Listing &listing) {
    std::ostringstream text;
    for (const auto &[key, item] : listing) {
        text << key;
        if (!item.directory) text << "(" << item.content.size() << ")";
        if (item.attribute != 0) text << "[" << int{item.attribute} << "]";
        text << " ";
    }
    return text.str();
}

// Looks up without inserting, unlike here(), so an unknown path gives null and adds no directory.
const Listing *DirectoryModel::at(const Path &path) const {
    const auto found = directories_.find(path);
    return found == directories_.end() ? nullptr : &found->second;
}

void DirectoryModel::addDirectory(const std::string &name) {
    here()[Key(name, 127)] = Item{true, {}, 0};
    Path child = current_;
    child.push_back(name);
    directories_[child] = {};
}

// Erases this one listing and none below it, so a directory with subdirectories would leave theirs
// behind.
void DirectoryModel::removeDirectory(const std::string &name) {
    here().erase(Key(name, 127));
    Path child = current_;
    child.push_back(name);
    directories_.erase(child);
}

void DirectoryModel::clear() {
    directories_.clear();
    directories_[Path{}] = {};
    current_.clear();
}

}  // namespace soak
