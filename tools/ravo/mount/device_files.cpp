/*
 * Reads and changes the file structure of the devices on the bus, going through a listing cache. A
 * read picks the device, enters the directory and uses the file operations, falling back to raw
 * page chains where those refuse an entry. Every change goes through one function, which drops the
 * cached listings first and commits last, so the next lookup reads the device again. The session's
 * current device and directory are shared state, so each operation that reaches the bus selects
 * its device itself. References returned from the cache must not be used after a change to that
 * directory.
 */
#include "device_files.h"

#include <cerrno>
#include <chrono>

#include "client.h"
#include "directory_chain.h"
#include "errors.h"
#include "fs_error.h"
#include "mount_log.h"

namespace ravo_tool {

namespace {

Name NameOf(const FileEntry &entry) { return EntryNameOf(entry).name; }

std::string NameText(const Name &name, int extension) { return EntryNameText({name, extension}); }

// Tested before the bus is touched: for a device of unknown family or with memory type 0, the
// listing comes back empty and marked as having no structure.
bool HoldsFiles(const DeviceRecord &device) { return device.knownFamily && device.properties.memoryType != 0; }

// Ends the program job that a failed change left open, so that no later read
// is answered from changes that never reached the device: making another
// number current closes it.
void DiscardProgramJob(Session &session, const Rom &rom) {
    // The exclusive or flips all eight bits of the first byte, so the number is sure to differ
    // from the device's: 0x0C becomes 0xF3. If either selection fails, the wrong number may stay
    // current, which does no harm here because the next operation selects its own device.
    Rom other = rom;
    other[0] ^= 0xFF;
    try {
        session.makeCurrent(other);
        session.makeCurrent(rom);
    } catch (const OperationFailed &) {
        // The next change opens a new job, which drops the old one too.
    }
}

// Names for the new contents of a replaced file, tried in order.
std::vector<Name> TemporaryNames() {
    // One plain name and then 9 times 9 numbered ones, ~N11 to ~N99 without zeros: 82 candidates
    // in all.
    std::vector<Name> names = {{'~', 'N', 'E', 'W'}};
    for (char first = '1'; first <= '9'; ++first) {
        for (char second = '1'; second <= '9'; ++second) {
            names.push_back({'~', 'N', static_cast<uint8_t>(first), static_cast<uint8_t>(second)});
        }
    }
    return names;
}

}  // namespace

// Builds the text used in messages. An empty last part leaves a trailing slash, which is how a
// directory itself is written; for the root that is the number, a colon and a slash.
std::string MountPathText(const Rom &rom, const std::vector<Name> &directories, const std::string &last) {
    std::string text = RomText(rom) + ":";
    for (const Name &directory : directories) text += "/" + NameText(directory, kDirectoryExtension);
    return text + "/" + last;
}

// Compares against the shown name, the form that appears in paths. The pointer leads into the
// listing's own vector, so it is good only as long as that listing is; null means no such entry.
ListedEntry *FindListed(Listing &listing, const std::string &component) {
    for (ListedEntry &listed : listing.entries) {
        if (ShownName(listed.entry) == component) return &listed;
    }
    return nullptr;
}

// Answers from the cache, or reads the directory and stores the result, including the result that
// there is no structure. A failure that is thrown stores nothing for this directory, so the next
// call tries the bus again.
Listing &DeviceFiles::listing(const DeviceRecord &device, const std::vector<Name> &directories) {
    if (Listing *cached = cache_.find(device.rom, directories)) return *cached;
    Listing listing;
    // Taken before the first bus access, so a slow read makes the listing look older, not fresher,
    // than its contents.
    listing.readAt = std::chrono::steady_clock::now();
    if (!HoldsFiles(device)) {
        listing.hasStructure = false;
        return cache_.store(device.rom, directories, std::move(listing));
    }
    session_.makeCurrent(device.rom);
    const std::string text = MountPathText(device.rom, directories, "");
    try {
        // Sizes are left unset, as finding one means reading the file; size() fills them in on
        // demand.
        for (const FileEntry &entry : ListDirectory(session_, directories, text, &listing.bitmap)) {
            listing.entries.push_back({entry, std::nullopt, 0});
        }
    } catch (const OperationFailed &failure) {
        // Only the refusal of an entry leads to the page reading below. Other failures, such as a
        // device that does not answer, must not be taken for a missing structure.
        if (failure.code() != RAVO_E_UNSUPPORTED) throw;
        // An entry the file operations refuse fails the whole listing; its
        // pages still tell the entries. A root that does not read as a
        // directory at all: unformatted or damaged.
        std::vector<FileEntry> entries;
        try {
            entries = entriesFromPages(device, directories);
        } catch (const std::runtime_error &) {  // FsError or OperationFailed: the pages do not read as a directory
            // For a subdirectory the caller gets the first failure, not the one from reading the
            // pages. Only the root turns into a listing without structure.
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

// Looks at the root and at the directory itself, so a root read from its pages blocks changes on
// the whole device, while a subdirectory blocks only those in it. May read the bus if a listing is
// not cached.
void DeviceFiles::checkChangeable(const DeviceRecord &device, const std::vector<Name> &directories) {
    for (const std::vector<Name> &directory : {std::vector<Name>{}, directories}) {
        if (listing(device, directory).readFromPages) {
            throw FsError(EIO, MountPathText(device.rom, directory, "") +
                                   " holds an entry the file operations cannot list: nothing is changed " +
                                   (directory.empty() ? "on the device" : "in it") + " (ravo check reports the damage)");
        }
    }
}

// The chain is read once and kept in the listing, so it is forgotten together with it. firstPage
// is used only on that first read and must be the first page of this same directory.
const std::vector<int> &DeviceFiles::chainPages(const DeviceRecord &device, const std::vector<Name> &directories,
                                                int firstPage) {
    Listing &directory = listing(device, directories);
    if (!directory.chainPages) {
        session_.makeCurrent(device.rom);
        directory.chainPages =
            ReadChain(session_, firstPage, device.properties.maxPage, MountPathText(device.rom, directories, "")).pages;
    }
    return *directory.chainPages;
}

// The root's chain starts at page 0. For A/B the listing of A is searched for B; the extension
// must match too, so a file named B is not taken for the directory.
int DeviceFiles::firstPageOf(const DeviceRecord &device, const std::vector<Name> &directories) {
    if (directories.empty()) return 0;
    std::vector<Name> parent(directories.begin(), directories.end() - 1);
    for (const ListedEntry &listed : listing(device, parent).entries) {
        if (listed.entry.extension == kDirectoryExtension && NameOf(listed.entry) == directories.back()) {
            return listed.entry.startPage;
        }
    }
    throw FsError(ENOENT);
}

// Reads a directory without the file operations. It needs the parent's listing for the first page,
// which may in turn be read from pages; that recursion ends at the root, whose page is fixed.
std::vector<FileEntry> DeviceFiles::entriesFromPages(const DeviceRecord &device,
                                                     const std::vector<Name> &directories) {
    const int first = firstPageOf(device, directories);
    const std::string text = MountPathText(device.rom, directories, "");
    session_.makeCurrent(device.rom);
    return DirectoryEntries(ReadChain(session_, first, device.properties.maxPage, text), text);
}

// The first call reads the whole file and keeps its length and counter in the entry. Pass the
// entry inside the cached listing, not a copy, or the next call reads the file again.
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
    session_.changeDirectory(directories, text);
    // An add-file with a page count of 0 counts as open. The flag tells the reader so, and also
    // rules out the chain fallback below.
    bool openAddFile = entry.extension == kAddFileExtension && entry.pageCount == 0;
    try {
        return ReadFileContent(session_, NameOf(entry), entry.extension, openAddFile, text);
    } catch (const OperationFailed &failure) {
        // A stored name the name rules refuse: the file operations cannot
        // open the entry, its chain still reads. An open add-file has no chain.
        if (failure.code() != RAVO_E_NAME || openAddFile) throw;
        // The chain gives only bytes, so the counter keeps its default.
        FileContent content;
        content.bytes = ChainContent(ReadChain(session_, entry.startPage, device.properties.maxPage, text));
        return content;
    }
}

std::vector<uint8_t> DeviceFiles::readMemory(const DeviceRecord &device, bool status) {
    int count = status ? device.familySpec.statusPageCount : device.familySpec.pageCount;
    int length = status ? device.familySpec.statusPageLength : device.familySpec.pageLength;
    std::vector<uint8_t> memory;
    // Without this return the last page asked for would be -1. With 4 pages the range below is 0
    // to 3.
    if (count == 0) return memory;
    session_.makeCurrent(device.rom);
    for (const PageImage &image : ReadPages(session_, device.properties.memoryType, 0, count - 1, length, status)) {
        memory.insert(memory.end(), image.bytes.begin(), image.bytes.end());
    }
    return memory;
}

// The single path for changes. Refusals come first, before the cache or the device is touched; the
// listings are dropped before the body runs, so a failure halfway leaves no stale one. The body
// must not ask for a listing, as that would be cached before the commit.
template <typename Change>
void DeviceFiles::change(const DeviceRecord &device, const std::vector<Name> &directories, const std::string &what,
                         Change body) {
    if (!device.writable) throw FsError(EROFS);
    checkChangeable(device, directories);
    // Read afresh afterwards, whatever the change did; the root's listing
    // too, as free pages are counted from the page bitmap it holds.
    cache_.forget(device.rom, directories);
    cache_.forgetListing(device.rom, {});
    session_.makeCurrent(device.rom);
    session_.changeDirectory(directories, what);
    ChangeScope scope(session_, device.rom, device.properties.memoryType);
    try {
        body();
        scope.commit(what);
    } catch (...) {
        // Reached when the body or the commit fails. Without a job, whatever the body already
        // wrote is not undone here.
        if (scope.usesJob()) DiscardProgramJob(session_, device.rom);
        throw;
    }
}

void DeviceFiles::write(const DeviceRecord &device, const std::vector<Name> &directories, const EntryName &name,
                        const std::vector<uint8_t> &data) {
    std::string text = MountPathText(device.rom, directories, NameText(name.name, name.extension));
    change(device, directories, text, [&] { WriteNewFile(session_, name.name, name.extension, data, text); });
}

// Three separate changes, each committed by itself: write the new contents under a temporary name,
// remove the old entry, rename. For ABCD that means writing ~NEW, removing ABCD and renaming ~NEW
// to ABCD. The device needs room for both copies at once. The old entry is taken by value because
// the first change drops the listing it may come from.
void DeviceFiles::replace(const DeviceRecord &device, const std::vector<Name> &directories, FileEntry old,
                          const std::vector<uint8_t> &data) {
    if (old.attribute == 1) throw FsError(EACCES);
    // Keeps the old extension, so the final step changes only the name.
    EntryName temporary{temporaryName(device, directories, old.extension), old.extension};
    // Until the old entry is removed, a failure leaves the old file alone.
    write(device, directories, temporary, data);
    try {
        remove(device, directories, old);
    } catch (...) {
        // A second failure is swallowed so that the caller sees the first one, which the throw
        // below passes on.
        try {
            remove(device, directories, MakeEntry(temporary.name, temporary.extension));
        } catch (const std::exception &) {
            // Both stay: the old file and the new contents under the temporary name.
        }
        throw;
    }
    try {
        rename(device, directories, MakeEntry(temporary.name, temporary.extension), {NameOf(old), old.extension});
    } catch (...) {
        // The old file is gone by now, so the temporary entry is the only copy and is left in
        // place; the log line tells where to find it.
        LogMessage("the new contents of " + MountPathText(device.rom, directories, EntryText(old)) + " are in " +
                   NameText(temporary.name, temporary.extension));
        throw;
    }
}

// Add-files are changed in place, without the temporary copy that replace() makes.
void DeviceFiles::append(const DeviceRecord &device, const std::vector<Name> &directories, const Name &name,
                         const std::vector<uint8_t> &data) {
    std::string text = MountPathText(device.rom, directories, NameText(name, kAddFileExtension));
    change(device, directories, text, [&] { AppendToAddFile(session_, name, data, text); });
}

void DeviceFiles::writeAddFileAt(const DeviceRecord &device, const std::vector<Name> &directories, const Name &name,
                                 std::size_t offset, const std::vector<uint8_t> &data) {
    std::string text = MountPathText(device.rom, directories, NameText(name, kAddFileExtension));
    change(device, directories, text, [&] { WriteIntoAddFile(session_, name, offset, data, text); });
}

void DeviceFiles::remove(const DeviceRecord &device, const std::vector<Name> &directories, FileEntry entry) {
    std::string text = MountPathText(device.rom, directories, EntryText(entry));
    change(device, directories, text, [&] {
        // Built afresh from name and extension, so page numbers from an earlier listing are not
        // handed to the call.
        FileEntry named = MakeEntry(NameOf(entry), entry.extension);
        Require(RavoDeleteFile(session_.handle(), session_.state(), &named), "removing " + text, 1);
    });
}

void DeviceFiles::makeDirectory(const DeviceRecord &device, const std::vector<Name> &directories, const Name &name) {
    std::string text = MountPathText(device.rom, directories, NameText(name, kDirectoryExtension));
    change(device, directories, text, [&] {
        // The call takes a pointer to writable bytes, so it gets a copy. The argument 0 makes a
        // directory and 1 removes one.
        Name changed = name;
        Require(RavoDirectoryMR(session_.handle(), session_.state(), 0, changed.data()), "making directory " + text, 1);
    });
}

void DeviceFiles::removeDirectory(const DeviceRecord &device, const std::vector<Name> &directories,
                                  const Name &name) {
    std::string text = MountPathText(device.rom, directories, NameText(name, kDirectoryExtension));
    change(device, directories, text, [&] {
        Name changed = name;
        Require(RavoDirectoryMR(session_.handle(), session_.state(), 1, changed.data()), "removing directory " + text,
                1);
    });
}

// Takes one directory for both names: an entry can be renamed here but not moved.
void DeviceFiles::rename(const DeviceRecord &device, const std::vector<Name> &directories, FileEntry entry,
                         const EntryName &newName) {
    std::string text = MountPathText(device.rom, directories, EntryText(entry));
    std::string newText = NameText(newName.name, newName.extension);
    change(device, directories, text, [&] {
        RenameFile(session_, NameOf(entry), entry.extension, newName.name, newName.extension, text, newText);
    });
}

// An attribute of 1 set here makes replace() refuse the file with EACCES.
void DeviceFiles::setAttribute(const DeviceRecord &device, const std::vector<Name> &directories,
                               FileEntry entry, int attribute) {
    std::string text = MountPathText(device.rom, directories, EntryText(entry));
    change(device, directories, text, [&] {
        FileEntry named = MakeEntry(NameOf(entry), entry.extension);
        Require(RavoAttribute(session_.handle(), session_.state(), static_cast<int16_t>(attribute), &named),
                "setting the attribute of " + text, 1);
    });
}

// Compares name and extension together, so ~NEW with another extension does not block the name. If
// all candidates are taken, the replacement fails before anything is written.
Name DeviceFiles::temporaryName(const DeviceRecord &device, const std::vector<Name> &directories, int extension) {
    Listing &current = listing(device, directories);
    for (const Name &candidate : TemporaryNames()) {
        if (!FindListed(current, NameText(candidate, extension))) return candidate;
    }
    throw FsError(EEXIST, "no free temporary name in " + MountPathText(device.rom, directories, ""));
}

}  // namespace ravo_tool
