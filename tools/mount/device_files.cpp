/*
 * Reads and changes the file structure of devices over one shared session, so a method that reads
 * the bus itself makes its device current first. Reading goes through listing(), which asks the
 * cache first and leaves there what it had to read; first pages, chain pages, file sizes and free
 * pages are then taken from that cached listing or added to it. Changes go through change(), which
 * checks the device, forgets the listings concerned and then lets the FileStructure work.
 * References and pointers into a forgotten listing end with that change.
 */
#include "device_files.h"

#include <cerrno>
#include <chrono>

#include "fs_error.h"
#include "mount_log.h"

namespace ravo_mount {

namespace {

DevicePath PathOf(const std::vector<Name> &directories, const FileEntry &entry) {
    return MakePath(directories, NameOf(entry), entry.extension);
}

}  // namespace

// An empty last leaves the closing slash: the root gives "ROM:/".
std::string MountPathText(const Rom &rom, const std::vector<Name> &directories, const std::string &last) {
    std::string text = RomText(rom) + ":";
    for (const Name &directory : directories) text += "/" + EntryText(directory, kDirectoryExtension);
    return text + "/" + last;
}

// Returns a pointer into listing.entries, not a copy, so that size() can fill in the entry it is
// given. It ends when the listing is forgotten or replaced.
ListedEntry *FindListed(Listing &listing, const std::string &component) {
    for (ListedEntry &listed : listing.entries) {
        if (ShownName(listed.entry) == component) return &listed;
    }
    return nullptr;
}

// Tries the cache, then the file operations, then the directory's pages. The reference leads into
// the cache's map: storing another directory leaves it valid, forgetting this one ends it.
Listing &DeviceFiles::listing(const DeviceRecord &device, const std::vector<Name> &directories) {
    if (Listing *cached = cache_.find(device.rom, directories)) return *cached;
    Listing listing;
    // Taken before the bus is asked, so the time the reading takes counts against the listing's
    // lifetime.
    listing.readAt = std::chrono::steady_clock::now();
    // An empty listing without structure is kept for such a device, and the bus is not asked.
    if (!device.holdsFiles) {
        listing.hasStructure = false;
        return cache_.store(device.rom, directories, std::move(listing));
    }
    session_.makeCurrent(device.rom);
    const std::string text = MountPathText(device.rom, directories, "");
    try {
        // The call returns or throws before the loop begins, so a refused directory reaches the
        // catch with no entries pushed. It also fills the bitmap that freePages() counts.
        for (const FileEntry &entry : ListDirectory(session_, directories, text, &listing.bitmap)) {
            listing.entries.push_back({entry, std::nullopt, 0});
        }
    } catch (const OperationFailed &failure) {
        if (failure.code() != RAVO_E_UNSUPPORTED) throw;
        // An entry the file operations refuse fails the whole listing; its
        // pages still tell the entries. A root that does not read as a
        // directory at all: unformatted or damaged.
        std::vector<FileEntry> entries;
        try {
            // This may come back to listing() for the parent, whose entry tells the first page.
            // The descent ends at the root, which needs no parent.
            entries = entriesFromPages(device, directories);
        } catch (const std::runtime_error &) {  // FsError or OperationFailed: the pages do not read as a directory
            // Names the outer failure: a bare throw here would pass on the one met while reading
            // the pages.
            if (!directories.empty()) throw failure;
            listing.hasStructure = false;
            return cache_.store(device.rom, directories, std::move(listing));
        }
        LogMessage(text + ": the file operations cannot list it (" + MeaningOf(failure.code(), Layer::Files) +
                   "); its entries are read from its pages, and nothing is changed " +
                   (directories.empty() ? "on the device" : "in it"));
        for (const FileEntry &entry : entries) listing.entries.push_back({entry, std::nullopt, 0});
        listing.readFromPages = true;
    }
    return cache_.store(device.rom, directories, std::move(listing));
}

void DeviceFiles::checkChangeable(const DeviceRecord &device, const std::vector<Name> &directories) {
    // The root comes first, since an unlistable entry there bars changes on the whole device. When
    // directories is the root, both passes look at the same directory.
    for (const std::vector<Name> &directory : {std::vector<Name>{}, directories}) {
        if (listing(device, directory).readFromPages) {
            throw FsError(EIO, MountPathText(device.rom, directory, "") +
                                   " holds an entry the file operations cannot list: nothing is changed " +
                                   (directory.empty() ? "on the device" : "in it") + " (ravo check reports the damage)");
        }
    }
}

// The pages are kept in the directory's listing, so firstPage matters only while they are not
// there yet. The returned reference ends with that listing.
const std::vector<int> &DeviceFiles::chainPages(const DeviceRecord &device, const std::vector<Name> &directories,
                                                int firstPage) {
    Listing &directory = listing(device, directories);
    if (!directory.chainPages) {
        // A listing answered from the cache does not touch the session, which may still stand on
        // another device.
        session_.makeCurrent(device.rom);
        directory.chainPages =
            ReadChain(session_, firstPage, device.properties.maxPage, MountPathText(device.rom, directories, "")).pages;
    }
    return *directory.chainPages;
}

std::size_t DeviceFiles::packetCount(const DeviceRecord &device, const std::vector<Name> &directories) {
    return chainPages(device, directories, firstPageOf(device, directories)).size();
}

// A directory's first page stands in its entry in the parent: for {A, B} the listing of {A} is
// searched for B. The extension is compared too, so a file of the same name is not taken for the
// directory.
int DeviceFiles::firstPageOf(const DeviceRecord &device, const std::vector<Name> &directories) {
    // The root has no entry anywhere and begins at page 0. The step back from end() below also
    // needs a path that is not empty.
    if (directories.empty()) return 0;
    std::vector<Name> parent(directories.begin(), directories.end() - 1);
    for (const ListedEntry &listed : listing(device, parent).entries) {
        if (listed.entry.extension == kDirectoryExtension && NameOf(listed.entry) == directories.back()) {
            return listed.entry.startPage;
        }
    }
    throw FsError(ENOENT);
}

std::vector<FileEntry> DeviceFiles::entriesFromPages(const DeviceRecord &device,
                                                     const std::vector<Name> &directories) {
    const int first = firstPageOf(device, directories);
    const std::string text = MountPathText(device.rom, directories, "");
    session_.makeCurrent(device.rom);
    return DirectoryEntries(ReadChain(session_, first, device.properties.maxPage, text), text);
}

// The result is stored in listed, so it must be the cached entry itself, not a copy, for later
// calls to profit. read() leaves the cache alone, so the reference survives it. A size of 0 counts
// as known: an empty file is not read again.
std::size_t DeviceFiles::size(const DeviceRecord &device, const std::vector<Name> &directories, ListedEntry &listed) {
    if (!listed.size) {
        FileContent content = read(device, directories, listed.entry);
        listed.size = content.bytes.size();
        listed.counter = content.counter;
    }
    return *listed.size;
}

FileContent DeviceFiles::read(const DeviceRecord &device, const std::vector<Name> &directories,
                              const FileEntry &entry) {
    std::string text = MountPathText(device.rom, directories, ShownName(entry));
    session_.makeCurrent(device.rom);
    // ReadFileContent() gets the name without its directories, so the session has to stand in the
    // right one.
    session_.changeDirectory(directories, text);
    // An add-file whose entry counts no pages is treated as open: the reader is told so, and the
    // catch below does not follow its start page.
    bool openAddFile = entry.extension == kAddFileExtension && entry.pageCount == 0;
    try {
        return ReadFileContent(session_, NameOf(entry), entry.extension, openAddFile, text);
    } catch (const OperationFailed &failure) {
        // A stored name the name rules refuse: the file operations cannot
        // open the entry, its chain still reads. An open add-file has no chain.
        if (failure.code() != RAVO_E_NAME || openAddFile) throw;
        FileContent content;
        content.bytes = ChainContent(ReadChain(session_, entry.startPage, device.properties.maxPage, text));
        return content;
    }
}

std::vector<uint8_t> DeviceFiles::readMemory(const DeviceRecord &device, bool status) {
    session_.makeCurrent(device.rom);
    return ReadMemoryImage(session_, status);
}

int DeviceFiles::freePages(const DeviceRecord &device) {
    Listing &root = listing(device, {});
    if (!root.hasStructure || root.readFromPages) return 0;
    // maxPage is the number of the last page, so there is one page more: 255 gives 256, as many as
    // the 32-byte bitmap has bits.
    return FreePagesOf(root.bitmap, device.properties.maxPage + 1);
}

// The one way to every change. checkChangeable() may read listings into the cache, so it runs
// before the forgetting; afterwards it would leave the old state cached. Forgetting comes before
// body, so a change that throws halfway leaves no stale listing either. A change in {A} forgets
// {A}, {A, B} and the root's listing, while that of a sibling {C} stays.
template <typename Change>
void DeviceFiles::change(const DeviceRecord &device, const std::vector<Name> &directories, Change body) {
    if (!device.writable) throw FsError(EROFS);
    checkChangeable(device, directories);
    // Read afresh afterwards, whatever the change did; the root's listing
    // too, as free pages are counted from the page bitmap it holds.
    cache_.forget(device.rom, directories);
    cache_.forgetListing(device.rom, {});
    body();
}

void DeviceFiles::write(const DeviceRecord &device, const std::vector<Name> &directories, const EntryName &name,
                        const std::vector<uint8_t> &data) {
    change(device, directories, [&] {
        files_.write(device.rom, MakePath(directories, name.name, name.extension), data, WriteMode::New);
    });
}

void DeviceFiles::replace(const DeviceRecord &device, const std::vector<Name> &directories, FileEntry old,
                          const std::vector<uint8_t> &data) {
    change(device, directories, [&] { files_.write(device.rom, PathOf(directories, old), data, WriteMode::Replace); });
}

void DeviceFiles::append(const DeviceRecord &device, const std::vector<Name> &directories, const Name &name,
                         const std::vector<uint8_t> &data) {
    change(device, directories,
           [&] { files_.append(device.rom, MakePath(directories, name, kAddFileExtension), data); });
}

// append() takes the bytes to add; this takes the whole content the add-file is to have.
void DeviceFiles::completeAppend(const DeviceRecord &device, const std::vector<Name> &directories, const Name &name,
                                 const std::vector<uint8_t> &intended) {
    change(device, directories,
           [&] { files_.completeAppend(device.rom, MakePath(directories, name, kAddFileExtension), intended); });
}

void DeviceFiles::remove(const DeviceRecord &device, const std::vector<Name> &directories, FileEntry entry) {
    change(device, directories, [&] { files_.remove(device.rom, PathOf(directories, entry)); });
}

void DeviceFiles::makeDirectory(const DeviceRecord &device, const std::vector<Name> &directories, const Name &name) {
    change(device, directories,
           [&] { files_.makeDirectory(device.rom, MakePath(directories, name, kDirectoryExtension)); });
}

// change() forgets all below directories, so the removed directory's own listing goes too and
// cannot answer for a later one of the same name.
void DeviceFiles::removeDirectory(const DeviceRecord &device, const std::vector<Name> &directories,
                                  const Name &name) {
    change(device, directories,
           [&] { files_.removeDirectory(device.rom, MakePath(directories, name, kDirectoryExtension)); });
}

// The new name is passed without directories: an entry is renamed within its directory, not moved
// to another.
void DeviceFiles::rename(const DeviceRecord &device, const std::vector<Name> &directories, FileEntry entry,
                         const EntryName &newName) {
    change(device, directories, [&] {
        files_.rename(device.rom, PathOf(directories, entry), MakePath({}, newName.name, newName.extension));
    });
}

void DeviceFiles::setAttribute(const DeviceRecord &device, const std::vector<Name> &directories,
                               FileEntry entry, bool set) {
    change(device, directories, [&] { files_.setAttribute(device.rom, PathOf(directories, entry), set); });
}

}  // namespace ravo_mount
