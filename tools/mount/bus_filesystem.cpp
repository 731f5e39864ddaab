/*
 * Serves the file operations of a mount whose top directory has one directory per device. A path
 * is first resolved to a Place, which gathers the device, the listed entry and any open writer or
 * temporary file. Writers of one path share a FileBuffer through writers_; flush commits it to the
 * device, release commits one that flush put off because it was empty, and truncating a path
 * nobody has open commits at once. Files under names a device cannot hold stay in temporary_. Bus
 * failures are logged and become negative errno values.
 */
#include "bus_filesystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "bus_place.h"
#include "fs_error.h"
#include "mount_log.h"
#include "raw_view.h"

namespace ravo_mount {

namespace {

constexpr unsigned kLongestEntryName = 8;  // NAME.EXT
// Read, write and execute for the three classes plus setuid, setgid and sticky, without the file
// type bits that st_mode also carries.
constexpr mode_t kPermissionBits = 07777;

std::vector<std::string> Components(const std::string &path) { return SplitText(path, '/'); }

std::string JoinedPath(const std::vector<std::string> &parts) {
    std::string path;
    for (const std::string &part : parts) path += "/" + part;
    return path.empty() ? "/" : path;
}

// "/ROM/A" gives "/ROM" and "/ROM" gives "/". The path must start with a slash, as the ones made
// by JoinedPath do.
std::string ParentPath(const std::string &path) {
    std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool CanProgram(Session &session) {
    const ProgrammingCapability capability = ProbeProgramming(session);
    return capability.packets && capability.pulses;
}

// The top directory holds the devices only.
bool NamesTopEntry(const std::string &path) { return Components(path).size() == 1; }

// The part of a mount path after /ROM: the path on the device.
std::string DevicePathText(const std::string &path) {
    const std::vector<std::string> parts = Components(path);
    std::string text;
    for (std::size_t i = 1; i < parts.size(); ++i) text += "/" + parts[i];
    return text.empty() ? "/" : text;
}

// Called by create and mkdir before they change anything, so that a device without a file
// structure is refused with a hint at the remedy.
void CheckHasStructure(const Listing &listing, const Rom &rom) {
    if (!listing.hasStructure) {
        throw FsError(EIO, RomText(rom) + " has no file structure to write to (ravo format lays one down)");
    }
}

}  // namespace

BusFilesystem::BusFilesystem(Session &session, const MountSettings &settings)
    : session_(session),
      settings_(settings),
      files_(session, cache_),
      roster_(session, settings.rescanInterval, CanProgram(session),
              [this](const Rom &rom) { cache_.forgetDevice(rom); }),
      temporary_(settings.temporaryBytes),
      mountedAt_(std::chrono::system_clock::now()) {
    // The first search runs in the constructor, after all members are set up, because the roster's
    // callback reaches into cache_.
    roster_.search();
}

// Failures go to the log in the client's words, with the cause the bus
// shows; the errno follows from their kind. A device that no longer answers
// is dropped and answers ENOENT from now on; one another program changed is
// read afresh.
int BusFilesystem::failure(const std::string &path, OperationFailed &failed) {
    // This comes first, as the log text and the category below are both taken from the failure
    // after it has been explained.
    session_.explain(failed);
    LogMessage(path + ": " + FailureText(failed));
    if (deviceInUse_ && failed.category() == Category::DeviceChanged) cache_.forgetDevice(*deviceInUse_);
    if (deviceInUse_ && failed.category() == Category::DeviceLeft) {
        roster_.drop(*deviceInUse_);
    } else if (deviceInUse_ && ErrnoOf(failed.category()) == EIO) {
        // An I/O error may only mean that the device was taken off the bus, so it is looked for
        // again. If it is gone the caller gets ENOENT; if it is there, or the search itself fails,
        // the first error is returned.
        try {
            if (!roster_.stillPresent(*deviceInUse_)) return -ENOENT;
        } catch (const OperationFailed &) {
            // Taken as present: the failure stands.
        }
    }
    return -ErrnoOf(failed.category());
}

// Looks a device up and notes it in deviceInUse_, which tells failure() which device to forget,
// drop or look for again. Records taken straight from the roster, as statfs does for the top
// directory, do not update that note.
DeviceRecord BusFilesystem::device(const std::string &romText) {
    std::optional<DeviceRecord> found = roster_.find(romText);
    if (!found) throw FsError(ENOENT);
    deviceInUse_ = found->rom;
    return *found;
}

// A directory whose first page is one of the pages walked so far (the
// chains of the directories above it) leads back: serving it would serve
// one of them again, and a removal below it would remove their files.
void BusFilesystem::checkLeadsNowhereBack(const Place &place, const FileEntry &directory,
                                          const std::vector<int> &walked) {
    // With pages 0, 3 and 7 walked, a directory starting at page 3 is refused and one starting at
    // page 9 passes.
    if (std::find(walked.begin(), walked.end(), directory.startPage) == walked.end()) return;
    throw FsError(EIO, MountPathText(place.device.rom, place.directories, ShownName(directory)) +
                           ": the directory leads back to page " + std::to_string(directory.startPage) +
                           ", which a directory above it holds; it is not served (ravo check reports the damage)");
}

// Throws for an unknown device, a missing directory on the way, an unknown raw file or a path that
// is too deep. A last name that is not there does not throw: it comes back as an Entry with
// nothing set, which create and mkdir need, so other callers must ask exists(). The parent and
// entry pointers lead into the listing kept by files_, so use them before anything reads that
// listing anew.
BusFilesystem::Place BusFilesystem::locate(const std::string &path) {
    std::vector<std::string> parts = Components(path);
    Place place;
    // Rebuilt from its components, the path has one spelling. It is the key into writers_ and
    // temporary_ below, and readdir compares parent paths with it.
    place.path = JoinedPath(parts);
    if (parts.empty()) return place;
    place.device = device(parts[0]);
    place.kind = Place::Kind::Device;
    if (parts.size() == 1) return place;
    if (parts[1] == kRawDirectory) {
        // The raw directory is flat: /ROM, its own name and one file name make three parts at
        // most.
        if (parts.size() > 3) throw FsError(ENOENT);
        place.kind = parts.size() == 2 ? Place::Kind::RawDirectory : Place::Kind::RawFile;
        if (parts.size() == 3) {
            place.rawName = parts[2];
            if (!RawFileSize(place.device, place.rawName)) throw FsError(ENOENT);
        }
        return place;
    }
    place.kind = Place::Kind::Entry;
    // Two parts are the device and the last name, so the rest are directories: /ROM/A/B/FILE has 4
    // parts and a depth of 2.
    if (parts.size() - 2 > RAVO_MAX_DEPTH) throw FsError(ENOENT);
    std::vector<int> walked;  // the pages of the directories' chains from the root down
    int firstPage = 0;
    // Adds the chain of the directory reached so far, then tests the next one against all pages
    // collected. It reads place.directories and firstPage, which must still describe the parent at
    // that moment; that is why the loop updates them only after the call.
    auto walk = [&](const FileEntry &directory) {
        const std::vector<int> &pages = files_.chainPages(place.device, place.directories, firstPage);
        walked.insert(walked.end(), pages.begin(), pages.end());
        checkLeadsNowhereBack(place, directory, walked);
    };
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        ListedEntry *found = FindListed(files_.listing(place.device, place.directories), parts[i]);
        if (!found) throw FsError(ENOENT);
        if (found->entry.extension != kDirectoryExtension) throw FsError(ENOTDIR);
        const FileEntry directory = found->entry;  // reading the chain may read the listing again
        walk(directory);
        firstPage = directory.startPage;
        place.directories.push_back(EntryNameOf(directory).name);
    }
    place.last = parts.back();
    ListedEntry *found = FindListed(files_.listing(place.device, place.directories), place.last);
    // A last name that is a directory gets the same test, so that neither readdir nor rmdir works
    // on one that leads back. The entry is copied for the reason given in the loop.
    if (found && found->entry.extension == kDirectoryExtension) walk(FileEntry(found->entry));
    // Both are looked up only now because the walk may have read the listing again, which would
    // leave found pointing into the old one.
    place.parent = &files_.listing(place.device, place.directories);
    place.entry = FindListed(*place.parent, place.last);
    // A device file that was renamed onto a temporary name no longer shows under its own. The swap
    // moves it from entry to parked, so the name looks free while callers can still tell that the
    // device holds the file.
    if (place.entry && temporary_.parking(place.device.rom, place.directories, EntryNameOf(place.entry->entry))) {
        std::swap(place.entry, place.parked);
    }
    auto writer = writers_.find(place.path);
    if (writer != writers_.end()) place.writer = writer->second;
    place.temporary = temporary_.find(place.path);
    return place;
}

void BusFilesystem::fileStat(const Place &place, struct stat *out) {
    out->st_nlink = 1;
    // A file that exists only in memory takes its mode from its own flag, not from whether the
    // device can be written.
    if (!place.entry && !place.writer && place.temporary) {
        out->st_mode = S_IFREG | (place.temporary->readOnly ? 0444 : 0644);
        out->st_size = static_cast<off_t>(place.temporary->bytes.size());
        out->st_blocks = static_cast<blkcnt_t>((out->st_size + 511) / 512);
        return;
    }
    bool writable = place.device.writable;
    if (place.isDirectory()) {
        // On a directory any attribute other than 0 takes the write bits away; on a file, further
        // down, only the value 1 does, or being a counter file.
        out->st_mode = S_IFDIR | (writable && place.entry->entry.attribute == 0 ? 0755 : 0555);
        out->st_nlink = 2;
        return;
    }
    bool isProtected = place.entry && (place.entry->entry.attribute == 1 || place.isCounterFile());
    out->st_mode = S_IFREG | (writable && !isProtected ? 0644 : 0444);
    // The buffer's size counts while it holds changes or the device has no entry yet; otherwise
    // the device's size does. The entry can be dereferenced in that second case: statOf has
    // checked exists(), and a place with only a temporary file has returned above.
    bool fromWriter = place.writer && (place.writer->dirty || !place.entry);
    std::size_t size = fromWriter ? place.writer->bytes.size()
                                  : files_.size(place.device, place.directories, *place.entry);
    out->st_size = static_cast<off_t>(size);
    // st_blocks counts units of 512 bytes, rounded up: 513 bytes make 2 and an empty file makes 0.
    out->st_blocks = static_cast<blkcnt_t>((size + 511) / 512);
}

void BusFilesystem::statOf(const Place &place, struct stat *out) {
    std::memset(out, 0, sizeof *out);
    out->st_uid = settings_.owner;
    out->st_gid = settings_.group;
    // All three times show the moment of the mount, so they stay the same from one stat to the
    // next.
    timespec mounted{std::chrono::system_clock::to_time_t(mountedAt_), 0};
    out->st_atim = out->st_mtim = out->st_ctim = mounted;
    // A read-only directory is the default, and the raw directory keeps it; the other kinds set
    // their own mode below.
    out->st_mode = S_IFDIR | 0555;
    out->st_nlink = 2;
    switch (place.kind) {
    case Place::Kind::Top:
        out->st_mode = S_IFDIR | 0755;
        break;
    case Place::Kind::Device:
        out->st_mode = S_IFDIR | (place.device.writable ? 0755 : 0555);
        break;
    case Place::Kind::RawDirectory:
        break;
    case Place::Kind::RawFile:
        out->st_mode = S_IFREG | 0444;
        out->st_nlink = 1;
        out->st_size = static_cast<off_t>(*RawFileSize(place.device, place.rawName));
        break;
    case Place::Kind::Entry:
        if (!place.exists()) throw FsError(ENOENT);
        fileStat(place, out);
        break;
    }
}

int BusFilesystem::getattr(const std::string &path, struct stat *out) {
    return guarded(path, [&] {
        statOf(locate(path), out);
        return 0;
    });
}

int BusFilesystem::readdir(const std::string &path, std::vector<std::string> *names) {
    return guarded(path, [&] {
        Place place = locate(path);
        std::vector<Name> directories = place.directories;
        switch (place.kind) {
        case Place::Kind::Top:
            for (const DeviceRecord &device : roster_.devices()) names->push_back(RomText(device.rom));
            return 0;
        case Place::Kind::RawDirectory:
            *names = RawFileNames(place.device);
            return 0;
        case Place::Kind::RawFile:
            throw FsError(ENOTDIR);
        case Place::Kind::Device:
            names->push_back(kRawDirectory);
            break;
        case Place::Kind::Entry:
            if (!place.exists()) throw FsError(ENOENT);
            if (!place.isDirectory()) throw FsError(ENOTDIR);
            // place.directories leads only to the parent, so the directory's own name is added to
            // list what is inside it. For a device the list stays empty, which means its root.
            directories.push_back(EntryNameOf(place.entry->entry).name);
            break;
        }
        for (const ListedEntry &listed : files_.listing(place.device, directories).entries) {
            // A file renamed onto a temporary name is shown under that name only.
            if (temporary_.parking(place.device.rom, directories, EntryNameOf(listed.entry))) continue;
            names->push_back(ShownName(listed.entry));
        }
        // Files being written for the first time are there before they reach the device.
        for (const auto &[writerPath, writer] : writers_) {
            // A writer whose file is already on the device came with the listing above and would
            // be named twice.
            if (!writer->onDevice && ParentPath(writerPath) == place.path) names->push_back(EntryNameText(writer->name));
        }
        for (const std::string &name : temporary_.namesIn(place.path)) names->push_back(name);
        return 0;
    });
}

// Returns the one buffer that the writers of a path share, so that their changes meet in memory
// and not on the device. Without a writer, place.entry must be set; open has made sure of that.
// Truncating only empties the buffer and marks it dirty: the device keeps the old contents until
// the commit.
std::shared_ptr<FileBuffer> BusFilesystem::writerFor(const Place &place, bool truncate) {
    if (place.writer) {
        if (truncate) {
            place.writer->bytes.clear();
            place.writer->dirty = true;
        }
        return place.writer;
    }
    auto buffer = std::make_shared<FileBuffer>();
    buffer->path = place.path;
    buffer->rom = place.device.rom;
    buffer->directories = place.directories;
    buffer->name = EntryNameOf(place.entry->entry);
    buffer->onDevice = true;
    if (truncate) {
        buffer->dirty = true;
    } else {
        buffer->bytes = files_.read(place.device, place.directories, place.entry->entry).bytes;
        // Marks how much the device already holds. For an add-file, write refuses to touch these
        // bytes and a commit appends only what follows them.
        buffer->deviceSize = buffer->bytes.size();
    }
    writers_[place.path] = buffer;
    return buffer;
}

int BusFilesystem::open(const std::string &path, int flags, OpenHandle **out) {
    return guarded(path, [&] {
        Place place = locate(path);
        bool wantsWrite = (flags & O_ACCMODE) != O_RDONLY;
        auto handle = std::make_unique<OpenHandle>();
        if (place.kind == Place::Kind::RawFile) {
            if (wantsWrite) throw FsError(EROFS);
            // A raw file is read whole at open, so reads through this handle see the contents of
            // one moment even if the device changes.
            handle->buffer = std::make_shared<FileBuffer>();
            handle->buffer->bytes = ReadRawFile(files_, place.device, place.rawName);
        } else if (place.kind != Place::Kind::Entry || place.isDirectory()) {
            throw FsError(EISDIR);
        } else if (!place.exists()) {
            throw FsError(ENOENT);
        } else if (place.temporary && wantsWrite) {
            // This case comes before the checks on the device, as writing here changes memory
            // only.
            handle->buffer = place.temporary;
            if (flags & O_TRUNC) {
                handle->buffer->bytes.clear();
                handle->buffer->dirty = true;
            }
            handle->writable = true;
            ++handle->buffer->writers;
        } else if (wantsWrite) {
            if (!place.device.writable) throw FsError(EROFS);
            if (place.isCounterFile()) {
                throw FsError(EACCES, CounterFileText(MountPathText(place.device.rom, place.directories, place.last)));
            }
            handle->buffer = writerFor(place, (flags & O_TRUNC) != 0);
            handle->writable = true;
            // Release counts this down again, and the release of the last writer settles what
            // becomes of the buffer.
            ++handle->buffer->writers;
        } else {
            // Readers get the contents as they are now and read them without the lock.
            handle->buffer = std::make_shared<FileBuffer>();
            // The order matters: a temporary file or an open writer is newer than the device, so a
            // reader also sees changes that are not committed yet.
            handle->buffer->bytes = place.temporary ? place.temporary->bytes
                                    : place.writer  ? place.writer->bytes
                                                    : files_.read(place.device, place.directories, place.entry->entry).bytes;
        }
        *out = keep(std::move(handle));
        return 0;
    });
}

int BusFilesystem::create(const std::string &path, OpenHandle **out) {
    return guarded(path, [&] {
        if (NamesTopEntry(path)) throw FsError(EPERM);
        Place place = locate(path);
        if (place.kind == Place::Kind::RawFile || place.kind == Place::Kind::RawDirectory) throw FsError(EROFS);
        // Also reached for the path of a device or the top directory, which are there already.
        if (place.kind != Place::Kind::Entry || place.exists()) throw FsError(EEXIST);
        if (!place.device.writable) throw FsError(EROFS);
        CheckHasStructure(*place.parent, place.device.rom);
        EntryName name;
        std::shared_ptr<FileBuffer> buffer;
        // A name the device cannot hold is not refused. The file is kept in memory, so programs
        // that write under such a name first and rename afterwards still work.
        if (!HoldableFileName(place.device, place.last, &name)) {
            buffer = makeTemporary(place);
        } else {
            buffer = std::make_shared<FileBuffer>();
            buffer->path = place.path;
            buffer->rom = place.device.rom;
            buffer->directories = place.directories;
            buffer->name = name;
            // Set although there are no bytes yet: flush and release pass over clean buffers, so a
            // file created and closed empty would otherwise never reach the device.
            buffer->dirty = true;
            // Nothing is kept of a create the device has no room for.
            if (int refused = roomFor(*buffer, 0, "creating " + BufferText(*buffer))) return -refused;
            writers_[place.path] = buffer;
        }
        buffer->writers = 1;
        *out = keep(std::make_unique<OpenHandle>(OpenHandle{buffer, true}));
        return 0;
    });
}

int BusFilesystem::read(OpenHandle *handle, char *out, std::size_t size, off_t offset) {
    auto copy = [&] {
        const std::vector<uint8_t> &bytes = handle->buffer->bytes;
        // Reading at or past the end gives 0 bytes, the sign for end of file. A read across it is
        // cut short: 8 bytes asked for at offset 6 of a 10-byte file give 4.
        if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size()) return 0;
        std::size_t count = std::min(size, bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(out, bytes.data() + offset, count);
        return static_cast<int>(count);
    };
    // A handle that is not writable has a buffer of its own, filled at open and not changed by
    // writes, so it needs no lock. A writable handle shares its buffer with other writers.
    if (!handle->writable) return copy();
    std::lock_guard<std::mutex> hold(lock_);
    return copy();
}

int BusFilesystem::write(OpenHandle *handle, const char *data, std::size_t size, off_t offset) {
    if (!handle->writable) return -EBADF;
    std::lock_guard<std::mutex> hold(lock_);  // before the path, which a rename changes
    return attempt(handle->buffer->path, [&] {
        FileBuffer &buffer = *handle->buffer;
        if (offset < 0) throw FsError(EINVAL);
        std::size_t start = static_cast<std::size_t>(offset);
        // Bytes on the device cannot be written again in an add-file, and a gap after the end is
        // refused too. With 40 bytes on the device and 50 in the buffer, a write may start
        // anywhere from 40 to 50.
        if (buffer.name.extension == kAddFileExtension && !buffer.temporary &&
            (start < buffer.deviceSize || start > buffer.bytes.size())) {
            throw FsError(EPERM);
        }
        // The length the file will have: 20 bytes at offset 90 of a 100-byte file give 110, and at
        // offset 10 they leave it at 100. The limits and the room are checked for this whole
        // length before the buffer is touched.
        const std::size_t end = std::max(buffer.bytes.size(), start + size);
        if (end > MaxFileBytes(buffer.temporary ? 0 : buffer.name.extension)) throw FsError(EFBIG);
        const std::string what = "writing " + CountText(static_cast<long>(size), "byte") + " to " + BufferText(buffer);
        if (buffer.temporary) {
            if (int refused = roomForTemporary(buffer, end, what)) return -refused;
        } else if (int refused = roomFor(buffer, end, what)) {
            // Remembered so that flush reports the refusal again and this handle does not commit
            // the part that did fit. Temporary files need no such note, as they are not committed
            // from here.
            handle->refusedWrite = refused;
            return -refused;
        }
        // Bytes between the old end and the offset become zero: a write at 30 into a 10-byte file
        // leaves zeros from 10 to 29.
        if (buffer.bytes.size() < end) buffer.bytes.resize(end, 0);
        std::memcpy(buffer.bytes.data() + start, data, size);
        buffer.dirty = true;
        return static_cast<int>(size);
    });
}

int BusFilesystem::truncate(const std::string &path, off_t size, OpenHandle *handle) {
    return guarded(path, [&] {
        // A handle that is not writable counts as none, since its buffer is a private copy and
        // changing that would not change the file.
        std::shared_ptr<FileBuffer> buffer = handle && handle->writable ? handle->buffer : nullptr;
        bool ownChange = false;  // a truncate of a path no one has open is a change of its own
        if (!buffer) {
            Place place = locate(path);
            if (place.kind == Place::Kind::RawFile) throw FsError(EROFS);
            if (place.kind != Place::Kind::Entry || place.isDirectory()) throw FsError(EISDIR);
            if (!place.exists()) throw FsError(ENOENT);
            if (place.isCounterFile()) {
                throw FsError(EACCES, CounterFileText(MountPathText(place.device.rom, place.directories, place.last)));
            }
            // If the file is already being written, its shared buffer is cut, and the change
            // reaches the device together with the writers' own.
            buffer = place.temporary ? place.temporary : place.writer;
            if (!buffer) {
                buffer = std::make_shared<FileBuffer>();
                buffer->path = place.path;
                buffer->rom = place.device.rom;
                buffer->directories = place.directories;
                buffer->name = EntryNameOf(place.entry->entry);
                buffer->onDevice = true;
                buffer->bytes = files_.read(place.device, place.directories, place.entry->entry).bytes;
                ownChange = true;
            }
        }
        std::size_t length = static_cast<std::size_t>(std::max<off_t>(size, 0));
        // An unchanged length does not mark the buffer dirty. It also returns before the refusal
        // for add-files, so truncating one to its present length succeeds.
        if (length == buffer->bytes.size()) return 0;
        if (buffer->name.extension == kAddFileExtension && !buffer->temporary) throw FsError(EPERM);
        if (length > MaxFileBytes(buffer->temporary ? 0 : buffer->name.extension)) throw FsError(EFBIG);
        const std::string what = "truncating " + BufferText(*buffer) + " to " + CountText(static_cast<long>(length), "byte");
        if (buffer->temporary) {
            if (int refused = roomForTemporary(*buffer, length, what)) return -refused;
        } else if (int refused = roomFor(*buffer, length, what)) {
            if (handle) handle->refusedWrite = refused;
            return -refused;
        }
        buffer->bytes.resize(length, 0);
        buffer->dirty = true;
        // This buffer is not in writers_ and no handle holds it, so no flush or release would ever
        // write it.
        if (ownChange) commit(*buffer);
        return 0;
    });
}

int BusFilesystem::flush(OpenHandle *handle) {
    if (!handle->writable) return 0;
    std::lock_guard<std::mutex> hold(lock_);  // before the path, which a rename changes
    const int flushed = attempt(handle->buffer->path, [&] {
        if (handle->refusedWrite) {
            // Never written through this handle: a new file is gone at once,
            // not when the kernel gets round to the release.
            auto registered = writers_.find(handle->buffer->path);
            // Only this very buffer is taken out. After an unlink and a new create, another one
            // may stand under the same path.
            if (!handle->buffer->onDevice && registered != writers_.end() && registered->second == handle->buffer) {
                writers_.erase(registered);
            }
            return -handle->refusedWrite;
        }
        FileBuffer &buffer = *handle->buffer;
        // Writing an unlinked buffer would bring a removed file back.
        if (buffer.temporary || !buffer.dirty || buffer.unlinked) return 0;
        // The buffer stays dirty, so the last release still commits it if it is empty then.
        if (waitsForRelease(buffer)) return 0;
        commit(buffer);
        return 0;
    });
    // Another program changed the device meanwhile: what this handle wrote
    // was not written, and is not written later against the device as it is now.
    if (flushed == -ESTALE) handle->refusedWrite = ESTALE;
    return flushed;
}

// The map owns the handle, and the raw pointer handed out is also its key. It stays valid until
// release is called with it.
OpenHandle *BusFilesystem::keep(std::unique_ptr<OpenHandle> handle) {
    OpenHandle *kept = handle.get();
    handles_[kept] = std::move(handle);
    return kept;
}

void BusFilesystem::release(OpenHandle *handle) {
    std::lock_guard<std::mutex> hold(lock_);
    auto kept = handles_.find(handle);
    if (kept == handles_.end()) return;
    // Ownership moves out of the map before the erase, because the handle is still read further
    // down; it is freed when this function returns.
    std::unique_ptr<OpenHandle> owned = std::move(kept->second);
    handles_.erase(kept);
    if (!handle->writable) return;
    std::shared_ptr<FileBuffer> buffer = handle->buffer;
    // Other writers still share the buffer, so it stays registered and the last of them settles
    // it.
    if (--buffer->writers > 0) return;
    // Temporary files stay until they are renamed or removed, or the unmount.
    if (buffer->temporary) return;
    if (buffer->dirty && !buffer->unlinked) {
        int written = -1;
        if (!handle->refusedWrite) {
            written = attempt(buffer->path, [&] {
                // Only an empty file that flush put off is committed here. A buffer with data that
                // is still dirty is not tried again: it counts as not written and goes to the log,
                // as a release has no result to report a failure with.
                if (!waitsForRelease(*buffer)) return -1;
                commit(*buffer);
                return 0;
            });
        }
        if (written != 0) {
            LogMessage(buffer->path + ": the last changes were not written" +
                       (buffer->lastFailure.empty() ? "" : ": " + buffer->lastFailure));
        }
    }
    auto registered = writers_.find(buffer->path);
    if (registered != writers_.end() && registered->second == buffer) writers_.erase(registered);
}

int BusFilesystem::unlink(const std::string &path) {
    return guarded(path, [&] {
        Place place = locate(path);
        if (place.kind == Place::Kind::RawFile) throw FsError(EROFS);
        if (place.kind != Place::Kind::Entry) throw FsError(EPERM);
        if (!place.exists()) throw FsError(ENOENT);
        if (place.isDirectory()) throw FsError(EISDIR);
        // A temporary file is dropped by its own path, as it can hold another file parked under
        // its name.
        if (place.temporary) {
            dropTemporary(place);
            return 0;
        }
        // A file still being written for the first time has no entry, and dropping its writer is
        // all it takes.
        if (place.entry) files_.remove(place.device, place.directories, place.entry->entry);
        if (place.writer) {
            // Open handles keep the buffer alive and can go on using it. The mark makes flush and
            // release pass over it, and taking it out of writers_ frees the name for a new file.
            place.writer->unlinked = true;
            writers_.erase(place.path);
        }
        return 0;
    });
}

int BusFilesystem::mkdir(const std::string &path) {
    return guarded(path, [&] {
        if (NamesTopEntry(path)) throw FsError(EPERM);
        Place place = locate(path);
        if (place.kind != Place::Kind::Entry || place.exists()) throw FsError(EEXIST);
        DevicePath made;
        // Unlike create, there is no temporary form for a directory, so a name the device cannot
        // hold is refused with the errno that the parsing gives.
        if (int error = ParseMountEntry(DevicePathText(path), NameUse::Directory, &made)) throw FsError(error);
        if (!place.device.writable) throw FsError(EROFS);
        CheckHasStructure(*place.parent, place.device.rom);
        files_.makeDirectory(place.device, place.directories, made.name);
        return 0;
    });
}

int BusFilesystem::rmdir(const std::string &path) {
    return guarded(path, [&] {
        Place place = locate(path);
        // The top, a device and its raw directory are there as long as the device is, so they
        // answer EBUSY.
        if (place.kind != Place::Kind::Entry) throw FsError(place.kind == Place::Kind::RawFile ? ENOTDIR : EBUSY);
        if (!place.exists()) throw FsError(ENOENT);
        if (!place.isDirectory()) throw FsError(ENOTDIR);
        files_.removeDirectory(place.device, place.directories, EntryNameOf(place.entry->entry).name);
        return 0;
    });
}

int BusFilesystem::chmod(const std::string &path, mode_t mode) {
    return guarded(path, [&] {
        Place place = locate(path);
        if (place.kind == Place::Kind::RawFile || place.kind == Place::Kind::RawDirectory) throw FsError(EROFS);
        if (place.kind != Place::Kind::Entry) {
            // The devices and the top directory keep their modes; asking for them again changes nothing.
            struct stat shown {};
            statOf(place, &shown);
            return (mode & kPermissionBits) == (shown.st_mode & kPermissionBits) ? 0 : -EPERM;
        }
        if (!place.exists()) throw FsError(ENOENT);
        // One write bit of the three is enough: 0600 and 0200 keep the file writable, 0444 and
        // 0555 protect it.
        bool keepsWrite = (mode & 0222) != 0;
        if (!place.entry && place.temporary) {
            place.temporary->readOnly = !keepsWrite;
            return 0;
        }
        // Only entries on the device carry the attribute.
        if (!place.entry) return keepsWrite ? 0 : -EPERM;
        if (!place.device.writable) throw FsError(EROFS);
        // Protection is attribute 1 on a file and 2 on a directory. The number serves for the
        // comparison below, which spares the device a write when nothing would change;
        // setAttribute is told only whether to protect.
        int attribute = keepsWrite ? 0 : place.isDirectory() ? 2 : 1;
        if (attribute == place.entry->entry.attribute) return 0;
        files_.setAttribute(place.device, place.directories, place.entry->entry, attribute != 0);
        return 0;
    });
}

int BusFilesystem::chown(const std::string &path, uid_t owner, gid_t group) {
    return guarded(path, [&] {
        Place place = locate(path);
        if (place.kind == Place::Kind::Entry && !place.exists()) throw FsError(ENOENT);
        // An id of -1 means "leave it as it is" in chown. Asking for the owner and group already
        // shown succeeds without doing anything, and anything else is refused.
        bool otherOwner = owner != static_cast<uid_t>(-1) && owner != settings_.owner;
        bool otherGroup = group != static_cast<gid_t>(-1) && group != settings_.group;
        return otherOwner || otherGroup ? -EPERM : 0;
    });
}

int BusFilesystem::exists(const std::string &path) {
    return guarded(path, [&] {
        Place place = locate(path);
        // The other kinds need no test, as locate has already thrown for a missing device or raw
        // file.
        return place.kind == Place::Kind::Entry && !place.exists() ? -ENOENT : 0;
    });
}

int BusFilesystem::statfs(const std::string &path, struct statvfs *out) {
    return guarded(path, [&] {
        Place place = locate(path);
        std::vector<DeviceRecord> devices;
        if (place.kind == Place::Kind::Top) {
            devices = roster_.devices();
        } else {
            devices.push_back(place.device);
        }
        std::memset(out, 0, sizeof *out);
        // One block stands for one page of 32 bytes, so page counts go in unconverted: 10 free
        // pages show as 320 bytes. For the top directory they are summed over the devices that
        // hold files.
        out->f_bsize = out->f_frsize = 32;
        out->f_namemax = kLongestEntryName;
        for (const DeviceRecord &device : devices) {
            if (!device.holdsFiles) continue;
            int free = files_.freePages(device);
            out->f_blocks += device.familySpec.pageCount;
            out->f_bfree += static_cast<fsblkcnt_t>(free);
        }
        out->f_bavail = out->f_bfree;
        out->f_files = out->f_blocks;
        out->f_ffree = out->f_favail = out->f_bfree;
        return 0;
    });
}

int BusFilesystem::getxattr(const std::string &path, const std::string &name, std::string *value) {
    // The names are listed first because the list decides what the path has. The branches below
    // rely on it: the counter's dereferences place.entry without a test, since the name is listed
    // for counter files only.
    std::vector<std::string> names;
    int listed = listxattr(path, &names);
    if (listed < 0) return listed;
    if (std::find(names.begin(), names.end(), name) == names.end()) return -ENODATA;
    return guarded(path, [&] {
        Place place = locate(path);
        if (name == "user.ravo.rom") *value = RomText(place.device.rom);
        if (name == "user.ravo.family") *value = RomText(place.device.rom).substr(0, 2);
        if (name == "user.ravo.description") *value = place.device.familySpec.description;
        if (name == "user.ravo.free") *value = std::to_string(files_.freePages(place.device));
        if (name == "user.ravo.counter") {
            // The size returned is not used. The call stands before the read of the entry's
            // counter; keep that order.
            files_.size(place.device, place.directories, *place.entry);
            *value = std::to_string(place.entry->counter);
        }
        return 0;
    });
}

int BusFilesystem::listxattr(const std::string &path, std::vector<std::string> *names) {
    return guarded(path, [&] {
        Place place = locate(path);
        if (place.kind == Place::Kind::Device) {
            names->insert(names->end(), {"user.ravo.rom", "user.ravo.family"});
            if (place.device.knownFamily) names->push_back("user.ravo.description");
            // Free pages mean something only where there is a file structure to count them in, so
            // an unformatted device lists no such name.
            if (files_.listing(place.device, {}).hasStructure) names->push_back("user.ravo.free");
        }
        if (place.isCounterFile()) names->push_back("user.ravo.counter");
        return 0;
    });
}

void BusFilesystem::unmounting() {
    std::lock_guard<std::mutex> hold(lock_);
    // Nothing is written to a device here; this only tells the log what the unmount loses. Taking
    // the files also empties temporary_.
    for (const std::shared_ptr<FileBuffer> &buffer : temporary_.takeAll()) {
        std::string text = buffer->path + ": dropped at the unmount: it was never renamed onto a name the device can hold";
        if (buffer->parks) {
            text += "; " + MountPathText(buffer->rom, buffer->directories, EntryNameText(*buffer->parks)) +
                    ", renamed to it, stays on the device under its own name";
        }
        LogMessage(text);
    }
    // What is still registered here belongs to handles that were not released, so their dirty
    // contents are reported in the same words release uses.
    for (const auto &[path, buffer] : writers_) {
        if (buffer->dirty && !buffer->unlinked) {
            LogMessage(path + ": the last changes were not written" +
                       (buffer->lastFailure.empty() ? "" : ": " + buffer->lastFailure));
        }
    }
}

}  // namespace ravo_mount
