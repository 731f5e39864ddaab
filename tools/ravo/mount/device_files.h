// The file structure of the devices, reached through the mount's one session.
// Changes go to the device at once, through a program job on EPROM devices;
// a file is replaced by writing the new contents under a temporary name,
// removing the old entry and renaming, so that a cut leaves the old file, the
// new one, or both. The caller holds the mount's lock around every call;
// entries of a listing are taken by value, as a change forgets the listing.
#pragma once

#include <string>
#include <vector>

#include "device_roster.h"
#include "directory_cache.h"
#include "client.h"
#include "mount_names.h"

namespace ravo_tool {

class DeviceFiles {
  public:
    DeviceFiles(Session &session, DirectoryCache &cache) : session_(session), cache_(cache) {}

    // The directory's entries, from the cache while it holds them. A
    // directory the file operations cannot list (they refuse one of its
    // entries) is read from its pages instead, and marked so.
    Listing &listing(const DeviceRecord &device, const std::vector<Name> &directories);
    // Throws FsError (EIO) where a listing was read from the pages: nothing
    // is changed in that directory, nor on the device when it is the root.
    void checkChangeable(const DeviceRecord &device, const std::vector<Name> &directories);
    // The pages of the directory's chain, which begins at firstPage.
    const std::vector<int> &chainPages(const DeviceRecord &device, const std::vector<Name> &directories,
                                       int firstPage);
    // Content bytes of a listed file, read once per listing.
    std::size_t size(const DeviceRecord &device, const std::vector<Name> &directories, ListedEntry &listed);
    // A file whose stored name the file operations refuse is read from its chain.
    FileContent read(const DeviceRecord &device, const std::vector<Name> &directories, const FileEntry &entry);
    // Data or status memory, every page in order.
    std::vector<uint8_t> readMemory(const DeviceRecord &device, bool status);

    void write(const DeviceRecord &device, const std::vector<Name> &directories, const EntryName &name,
               const std::vector<uint8_t> &data);
    void replace(const DeviceRecord &device, const std::vector<Name> &directories, FileEntry old,
                 const std::vector<uint8_t> &data);
    void append(const DeviceRecord &device, const std::vector<Name> &directories, const Name &name,
                const std::vector<uint8_t> &data);
    // Writes into the add-file from the offset, each byte ANDed into the one
    // already there, so that a byte left half programmed takes its value.
    void writeAddFileAt(const DeviceRecord &device, const std::vector<Name> &directories, const Name &name,
                        std::size_t offset, const std::vector<uint8_t> &data);
    void remove(const DeviceRecord &device, const std::vector<Name> &directories, FileEntry entry);
    void makeDirectory(const DeviceRecord &device, const std::vector<Name> &directories, const Name &name);
    void removeDirectory(const DeviceRecord &device, const std::vector<Name> &directories, const Name &name);
    void rename(const DeviceRecord &device, const std::vector<Name> &directories, FileEntry entry,
                const EntryName &newName);
    void setAttribute(const DeviceRecord &device, const std::vector<Name> &directories, FileEntry entry,
                      int attribute);

  private:
    template <typename Change>
    void change(const DeviceRecord &device, const std::vector<Name> &directories, const std::string &what,
                Change body);
    Name temporaryName(const DeviceRecord &device, const std::vector<Name> &directories, int extension);
    int firstPageOf(const DeviceRecord &device, const std::vector<Name> &directories);
    std::vector<FileEntry> entriesFromPages(const DeviceRecord &device, const std::vector<Name> &directories);

    Session &session_;
    DirectoryCache &cache_;
};

// ROM:/SUB/NAME.EXT for messages.
std::string MountPathText(const Rom &rom, const std::vector<Name> &directories, const std::string &last);

// The entry of the listing whose name prints as component, or null.
ListedEntry *FindListed(Listing &listing, const std::string &component);

}  // namespace ravo_tool
