// The file structure of the devices, reached through the mount's one
// session: listings kept in the mount's cache, each file read once for its
// size, and changes made by the client's FileStructure (files.h), so the
// mount's changes are the tool's: one program job per change on EPROM, a
// replacement written under a temporary name first and renamed in the same
// job, an append resumed where the device's bytes end. The caller holds the
// mount's lock around every call; entries of a listing are taken by value,
// as a change forgets the listing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "device_roster.h"
#include "directory_cache.h"
#include "mount_client.h"
#include "mount_names.h"

namespace ravo_mount {

class DeviceFiles {
  public:
    DeviceFiles(Session &session, DirectoryCache &cache) : session_(session), cache_(cache), files_(session) {}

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
    // The packets of the directory's chain.
    std::size_t packetCount(const DeviceRecord &device, const std::vector<Name> &directories);
    // Content bytes of a listed file, read once per listing.
    std::size_t size(const DeviceRecord &device, const std::vector<Name> &directories, ListedEntry &listed);
    // A file whose stored name the file operations refuse is read from its chain.
    FileContent read(const DeviceRecord &device, const std::vector<Name> &directories, const FileEntry &entry);
    // Data or status memory, every page in order.
    std::vector<uint8_t> readMemory(const DeviceRecord &device, bool status);
    // The pages the device's page bitmap marks free; 0 where it is not known.
    int freePages(const DeviceRecord &device);

    // Changes; each throws FsError (EROFS) on a device this port cannot change.
    void write(const DeviceRecord &device, const std::vector<Name> &directories, const EntryName &name,
               const std::vector<uint8_t> &data);
    void replace(const DeviceRecord &device, const std::vector<Name> &directories, FileEntry old,
                 const std::vector<uint8_t> &data);
    void append(const DeviceRecord &device, const std::vector<Name> &directories, const Name &name,
                const std::vector<uint8_t> &data);
    // After a failed append: makes the add-file hold `intended`, writing
    // only what the device lacks.
    void completeAppend(const DeviceRecord &device, const std::vector<Name> &directories, const Name &name,
                        const std::vector<uint8_t> &intended);
    void remove(const DeviceRecord &device, const std::vector<Name> &directories, FileEntry entry);
    void makeDirectory(const DeviceRecord &device, const std::vector<Name> &directories, const Name &name);
    void removeDirectory(const DeviceRecord &device, const std::vector<Name> &directories, const Name &name);
    void rename(const DeviceRecord &device, const std::vector<Name> &directories, FileEntry entry,
                const EntryName &newName);
    void setAttribute(const DeviceRecord &device, const std::vector<Name> &directories, FileEntry entry,
                      bool set);

  private:
    template <typename Change>
    void change(const DeviceRecord &device, const std::vector<Name> &directories, Change body);
    int firstPageOf(const DeviceRecord &device, const std::vector<Name> &directories);
    std::vector<FileEntry> entriesFromPages(const DeviceRecord &device, const std::vector<Name> &directories);

    Session &session_;
    DirectoryCache &cache_;
    FileStructure files_;
};

// ROM:/SUB/NAME.EXT for messages.
std::string MountPathText(const Rom &rom, const std::vector<Name> &directories, const std::string &last);

// The entry of the listing whose name shows as component, or null.
ListedEntry *FindListed(Listing &listing, const std::string &component);

}  // namespace ravo_mount
