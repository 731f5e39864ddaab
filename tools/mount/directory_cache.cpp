/*
 * Holds listings in a map keyed by device and path. A listing ends by age in find() or by being
 * forgotten, and references to it end with it.
 */
#include "directory_cache.h"

#include <algorithm>

namespace ravo_mount {

namespace {

// The library keeps a page it read for 8 seconds.
constexpr std::chrono::seconds kListingLifetime{8};

// A directory counts as below itself: {A, B} and {A} are below {A}, {B} is not. The size test
// keeps std::equal from reading past a shorter path.
bool IsBelow(const std::vector<Name> &path, const std::vector<Name> &directory) {
    return path.size() >= directory.size() && std::equal(directory.begin(), directory.end(), path.begin());
}

}  // namespace

Listing *DirectoryCache::find(const Rom &rom, const std::vector<Name> &directories) {
    auto found = listings_.find({rom, directories});
    if (found == listings_.end()) return nullptr;
    if (std::chrono::steady_clock::now() - found->second.readAt >= kListingLifetime) {
        listings_.erase(found);
        return nullptr;
    }
    return &found->second;
}

Listing &DirectoryCache::store(const Rom &rom, const std::vector<Name> &directories, Listing listing) {
    Listing &stored = listings_[{rom, directories}];
    stored = std::move(listing);
    return stored;
}

void DirectoryCache::forget(const Rom &rom, const std::vector<Name> &directories) {
    for (auto it = listings_.begin(); it != listings_.end();) {
        bool below = it->first.first == rom && IsBelow(it->first.second, directories);
        it = below ? listings_.erase(it) : std::next(it);
    }
}

void DirectoryCache::forgetListing(const Rom &rom, const std::vector<Name> &directories) {
    listings_.erase({rom, directories});
}

// The empty path begins every path, so all listings of the device go.
void DirectoryCache::forgetDevice(const Rom &rom) { forget(rom, {}); }

}  // namespace ravo_mount
