/*
 * Answers filesystem calls for a mounted bus, with 0, a byte count or a negative errno as the
 * result. A call usually enters guarded(), which holds one lock and turns exceptions into errnos,
 * and then locate(), which resolves the path to a device, its raw view or a directory entry.
 * Written data collects in a FileBuffer that the writing handles of a path share through writers_,
 * and commit() carries it to the device on flush, on a rename or on a truncate of a file nobody
 * has open. Places point into cached listings, so a path has to be located again after a change.
 */
#include "bus_filesystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "errors.h"
#include "fs_error.h"
#include "local_file.h"
#include "mount_log.h"
#include "output.h"
#include "raw_view.h"
#include "client.h"

namespace ravo_tool {

namespace {

// The size limit that MaxContent gives for counter files; a write or truncate beyond it gets
// EFBIG.
constexpr std::size_t kCounterFileBytes = 28;  // one page
constexpr int kCounterPagesMemoryType = 6;
// Four characters, the dot and three more; statfs reports it as the longest name.
constexpr unsigned kLongestEntryName = 8;  // NAME.EXT

std::vector<std::string> Components(const std::string &path) { return SplitText(path, '/'); }

// Puts a slash before each part: "a" and "b" give "/a/b", and no parts give "/". locate keeps the
// result as Place::path, the key of writers_, so spellings that split into the same parts reach
// the same buffer.
std::string JoinedPath(const std::vector<std::string> &parts) {
    std::string path;
    for (const std::string &part : parts) path += "/" + part;
    return path.empty() ? "/" : path;
}

// Expects a path that starts with a slash, as the keys of writers_ do: "/X/Y" gives "/X", and "/X"
// gives "/".
std::string ParentPath(const std::string &path) {
    std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::size_t MaxContent(int extension) {
    return extension == kCounterFileExtension ? kCounterFileBytes : kMaxFileBytes;
}

// A negative result of the call means that programming is not available. The constructor asks once
// and hands the answer to the roster.
bool CanProgram(Session &session) {
    // Capability probe: no byte is programmed with a count of 0.
    int16_t bitsPerPass = 8;
    uint8_t probe = 0xFF;
    return RavoProgramBlock(session.handle(), session.state(), &probe, 0, 0, &bitsPerPass) >= 0;
}

// Add-files fit EPROM memory only, and counter files only the one memory type named above; other
// extensions pass. The errors carry no text, so guarded returns them without a log line.
void CheckExtensionFits(const DeviceRecord &device, int extension) {
    int memoryType = device.properties.memoryType;
    if (extension == kAddFileExtension && !IsEpromMemory(memoryType)) throw FsError(EINVAL);
    if (extension == kCounterFileExtension && memoryType != kCounterPagesMemoryType) throw FsError(EINVAL);
}

// The top directory holds the devices only.
bool NamesTopEntry(const std::string &path) { return Components(path).size() == 1; }

// Asked by create and mkdir before they change anything. The error has a text, so it also reaches
// the log.
void CheckHasStructure(const Listing &listing, const Rom &rom) {
    if (!listing.hasStructure) {
        throw FsError(EIO, RomText(rom) + " has no file structure to write to (ravo format lays one down)");
    }
}

// Where the add-file's bytes on the device stop matching those written to
// it: the offset to write from. A byte may lie between erased and its value
// (a programming cut short); one that cannot take its value, or bytes past
// the end of those written, were not written by the mount.
std::size_t UnwrittenFrom(const std::vector<uint8_t> &onDevice, const std::vector<uint8_t> &written,
                          const std::string &path) {
    bool fits = onDevice.size() <= written.size();
    std::size_t same = 0;
    while (fits && same < onDevice.size() && onDevice[same] == written[same]) ++same;
    // Programming can only clear bits, so a byte can still take its value if it has every bit of
    // that value set. With 0F 35 written, 0F 7F on the device gives offset 1, since 7F & 35 is 35;
    // 0F 30 fails, since 30 & 35 is 30.
    for (std::size_t i = same; fits && i < onDevice.size(); ++i) fits = (onDevice[i] & written[i]) == written[i];
    if (!fits) throw FsError(EIO, path + ": the add-file on the device holds bytes other than those written to it");
    // When everything on the device matches, this is the device's length, and what is left is a
    // plain continuation.
    return same;
}

}  // namespace

// What locate found for a path. kind decides which fields are filled. parent and entry point into
// a listing that files_ owns, so a Place is good only under the lock and until that directory
// changes.
struct BusFilesystem::Place {
    enum class Kind { Top, Device, RawDirectory, RawFile, Entry };
    Kind kind = Kind::Top;
    std::string path;  // normalised
    DeviceRecord device;
    std::string rawName;
    std::vector<Name> directories;  // Entry: of the parent
    std::string last;               // Entry: the last component
    Listing *parent = nullptr;      // Entry: the parent's listing
    ListedEntry *entry = nullptr;   // Entry: null when the parent lists no such name
    // The buffer registered for this path in writers_; null when there is none, and for kinds
    // other than Entry.
    std::shared_ptr<FileBuffer> writer;

    bool isDirectory() const { return entry && entry->entry.extension == kDirectoryExtension; }
    // A created file that has not reached the device has a writer but no entry, and exists all the
    // same.
    bool exists() const { return entry || writer; }
};

// The roster's callback drops what is cached for a device. It captures this, so the object has to
// stay at its address.
BusFilesystem::BusFilesystem(Session &session, const MountSettings &settings)
    : settings_(settings),
      files_(session, cache_),
      roster_(session, settings.rescanInterval, CanProgram(session),
              [this](const Rom &rom) { cache_.forgetDevice(rom); }),
      mountedAt_(std::chrono::system_clock::now()) {
    // The first search is done here, so the devices are known before the first call; if it throws,
    // no filesystem is constructed.
    roster_.search();
}

// lock_ is a plain mutex, so a body must not call another guarded method: it would wait for
// itself. Bodies return 0 or a negative errno, or throw FsError, whose text is logged if it has
// one.
template <typename Body>
int BusFilesystem::guarded(const std::string &path, Body body) {
    std::lock_guard<std::mutex> hold(lock_);
    // Forgotten at the start, so that failure() does not test a device that an earlier call used.
    deviceInUse_.reset();
    try {
        return body();
    } catch (const FsError &error) {
        if (*error.what()) LogMessage(path + ": " + error.what());
        return -error.error();
    } catch (const OperationFailed &failed) {
        return failure(path, failed.code(), failed.what());
    } catch (const std::exception &error) {
        LogMessage(path + ": " + error.what());
        return -EIO;
    }
}

// Failures of the bus go to the log; a device that no longer answers is
// dropped and answers ENOENT from now on.
int BusFilesystem::failure(const std::string &path, int32_t code, const std::string &what) {
    int error = ErrnoOfResult(code);
    // A code with an errno of its own is an ordinary answer. Only EIO counts as trouble on the bus
    // and leads to the log line and the presence check.
    if (error != EIO) return -error;
    LogMessage(path + ": " + what + " failed: " + ResultTextOf(code) + " (" + std::to_string(code) + ")");
    // Unset when the call failed before device() had found one.
    if (deviceInUse_) {
        try {
            if (!roster_.stillPresent(*deviceInUse_)) return -ENOENT;
        } catch (const OperationFailed &) {
            // Taken as present: the failure stands.
        }
    }
    return -EIO;
}

// Returns a copy of the record and remembers the device for failure(). When a call looks up two,
// as rename does, the last one counts.
DeviceRecord BusFilesystem::device(const std::string &romText) {
    std::optional<DeviceRecord> found = roster_.find(romText);
    if (!found) throw FsError(ENOENT);
    deviceInUse_ = found->rom;
    return *found;
}

// Walks down from the device through the listings. A missing directory on the way throws, but a
// missing last component does not: entry and writer stay null, and the caller decides with
// exists(). create and mkdir depend on that.
BusFilesystem::Place BusFilesystem::locate(const std::string &path) {
    std::vector<std::string> parts = Components(path);
    Place place;
    place.path = JoinedPath(parts);
    // The root keeps the default kind Top and an empty device record.
    if (parts.empty()) return place;
    place.device = device(parts[0]);
    place.kind = Place::Kind::Device;
    if (parts.size() == 1) return place;
    if (parts[1] == kRawDirectory) {
        // The raw view is one level deep, so a path into it has at most three parts: device, raw
        // directory and file.
        if (parts.size() > 3) throw FsError(ENOENT);
        place.kind = parts.size() == 2 ? Place::Kind::RawDirectory : Place::Kind::RawFile;
        if (parts.size() == 3) {
            place.rawName = parts[2];
            // Unknown names stop here, so a RawFile place has a size and getattr can dereference
            // it.
            if (!RawFileSize(place.device, place.rawName)) throw FsError(ENOENT);
        }
        return place;
    }
    place.kind = Place::Kind::Entry;
    // Everything but the device and the last component is a directory: a path of four parts goes
    // through two.
    if (parts.size() - 2 > RAVO_MAX_DEPTH) throw FsError(ENOENT);
    // Starts after the device and stops before the last component. directories grows by one in
    // each round, so the next listing asked for is that of the directory just found.
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        Listing &listing = files_.listing(place.device, place.directories);
        ListedEntry *directory = FindListed(listing, parts[i]);
        if (!directory) throw FsError(ENOENT);
        if (directory->entry.extension != kDirectoryExtension) throw FsError(ENOTDIR);
        place.directories.push_back(EntryNameOf(directory->entry).name);
    }
    place.last = parts.back();
    place.parent = &files_.listing(place.device, place.directories);
    place.entry = FindListed(*place.parent, place.last);
    // Looked up by the normalised path, whether or not the device lists the name.
    auto writer = writers_.find(place.path);
    if (writer != writers_.end()) place.writer = writer->second;
    return place;
}

// Counts the clear bits of the root's bitmap, up to and including maxPage. Page 10 is bit 2 of
// byte 1. A device without a structure has 0 free pages.
int BusFilesystem::freePages(const DeviceRecord &device) {
    Listing &root = files_.listing(device, {});
    if (!root.hasStructure) return 0;
    int free = 0;
    for (int page = 0; page <= device.properties.maxPage; ++page) {
        if ((root.bitmap[page / 8] & (1 << (page % 8))) == 0) ++free;
    }
    return free;
}

// Needs a place that exists: without a writer the entry is dereferenced.
void BusFilesystem::fileStat(const Place &place, struct stat *out) {
    bool writable = place.device.writable;
    if (place.isDirectory()) {
        // A directory is read-only with any attribute other than 0, a file below only with 1.
        out->st_mode = S_IFDIR | (writable && place.entry->entry.attribute == 0 ? 0755 : 0555);
        out->st_nlink = 2;
        return;
    }
    bool isProtected = place.entry && place.entry->entry.attribute == 1;
    out->st_mode = S_IFREG | (writable && !isProtected ? 0644 : 0444);
    out->st_nlink = 1;
    // Unwritten changes show their size at once. A clean buffer leaves the size to files_, unless
    // the device has no entry yet to ask about.
    bool fromWriter = place.writer && (place.writer->dirty || !place.entry);
    std::size_t size = fromWriter ? place.writer->bytes.size()
                                  : files_.size(place.device, place.directories, *place.entry);
    out->st_size = static_cast<off_t>(size);
    // Counted in units of 512 bytes, rounded up: 0 bytes take 0, 28 take 1 and 513 take 2.
    out->st_blocks = static_cast<blkcnt_t>((size + 511) / 512);
}

int BusFilesystem::getattr(const std::string &path, struct stat *out) {
    return guarded(path, [&] {
        Place place = locate(path);
        std::memset(out, 0, sizeof *out);
        out->st_uid = settings_.owner;
        out->st_gid = settings_.group;
        timespec mounted{std::chrono::system_clock::to_time_t(mountedAt_), 0};
        // The three times are set to the moment of mounting, for every kind of place.
        out->st_atim = out->st_mtim = out->st_ctim = mounted;
        // A read-only directory is the default; the raw directory keeps it and the other kinds
        // overwrite it.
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
        return 0;
    });
}

int BusFilesystem::readdir(const std::string &path, std::vector<std::string> *names) {
    return guarded(path, [&] {
        Place place = locate(path);
        // A copy, because the directory being read is added to it below. For a device it stays
        // empty, which asks for the root listing.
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
            // place.directories ends at the parent, so the directory itself has to be added before
            // its listing is fetched.
            directories.push_back(EntryNameOf(place.entry->entry).name);
            break;
        }
        for (const ListedEntry &listed : files_.listing(place.device, directories).entries) {
            names->push_back(ShownName(listed.entry));
        }
        // Files being written for the first time are there before they reach the device.
        for (const auto &[writerPath, writer] : writers_) {
            // Buffers whose file is on the device are skipped, as the listing has already named
            // them.
            if (!writer->onDevice && ParentPath(writerPath) == place.path) names->push_back(EntryNameText(writer->name));
        }
        return 0;
    });
}

// Needs an existing Entry that is no directory. Gives the buffer already registered for the path,
// so that several writers share one set of bytes, or registers a new one. It does not raise the
// writers count; open does that.
std::shared_ptr<FileBuffer> BusFilesystem::writerFor(const Place &place, bool truncate) {
    if (!place.device.writable) throw FsError(EROFS);
    if (place.entry && place.entry->entry.attribute == 1) throw FsError(EACCES);
    bool addFile = place.entry ? place.entry->entry.extension == kAddFileExtension
                               : place.writer->name.extension == kAddFileExtension;
    // An add-file only grows.
    if (truncate && addFile) throw FsError(EPERM);
    if (place.writer) {
        // Truncation clears the shared buffer, so handles already writing to the file see it empty
        // as well.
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
    // Contents that are to be thrown away are not read from the device. The buffer is dirty, so
    // that the emptiness gets written.
    if (truncate) {
        buffer->dirty = true;
    } else {
        buffer->bytes = files_.read(place.device, place.directories, place.entry->entry).bytes;
        // For an add-file this is where appending starts, and write() refuses changes below it.
        buffer->deviceSize = buffer->bytes.size();
    }
    writers_[place.path] = buffer;
    return buffer;
}

int BusFilesystem::open(const std::string &path, int flags, OpenHandle **out) {
    return guarded(path, [&] {
        Place place = locate(path);
        // O_RDWR counts as writing, so only a pure read gets a private copy.
        bool wantsWrite = (flags & O_ACCMODE) != O_RDONLY;
        auto handle = std::make_unique<OpenHandle>();
        if (place.kind == Place::Kind::RawFile) {
            if (wantsWrite) throw FsError(EROFS);
            // A raw file is read whole at open, and later reads are served from this copy.
            handle->buffer = std::make_shared<FileBuffer>();
            handle->buffer->bytes = ReadRawFile(files_, place.device, place.rawName);
        } else if (place.kind != Place::Kind::Entry || place.isDirectory()) {
            throw FsError(EISDIR);
        } else if (!place.exists()) {
            throw FsError(ENOENT);
        } else if (wantsWrite) {
            handle->buffer = writerFor(place, (flags & O_TRUNC) != 0);
            handle->writable = true;
            // Raised only after writerFor has passed its checks; release() lowers it again.
            ++handle->buffer->writers;
        } else {
            // Readers get the contents as they are now and read them without the lock.
            handle->buffer = std::make_shared<FileBuffer>();
            handle->buffer->bytes = place.writer ? place.writer->bytes
                                                 : files_.read(place.device, place.directories, place.entry->entry).bytes;
        }
        *out = keep(std::move(handle));
        return 0;
    });
}

int BusFilesystem::create(const std::string &path, OpenHandle **out) {
    return guarded(path, [&] {
        // Checked before locate, which would answer ENOENT for a device name it does not know.
        if (NamesTopEntry(path)) throw FsError(EPERM);
        Place place = locate(path);
        if (place.kind == Place::Kind::RawFile || place.kind == Place::Kind::RawDirectory) throw FsError(EROFS);
        if (place.kind != Place::Kind::Entry || place.exists()) throw FsError(EEXIST);
        EntryName name;
        // ParseEntryName returns 0 or the errno to hand on.
        if (int error = ParseEntryName(place.last, &name)) throw FsError(error);
        if (name.extension == kDirectoryExtension) throw FsError(EINVAL);  // a file has an extension
        if (!place.device.writable) throw FsError(EROFS);
        CheckHasStructure(*place.parent, place.device.rom);
        CheckExtensionFits(place.device, name.extension);
        auto buffer = std::make_shared<FileBuffer>();
        buffer->path = place.path;
        buffer->rom = place.device.rom;
        buffer->directories = place.directories;
        buffer->name = name;
        // Dirty from the start, even without a byte written, as the device has no such entry yet.
        buffer->dirty = true;
        // The creating handle is the first writer. The device is not changed here; the file exists
        // only in writers_.
        buffer->writers = 1;
        writers_[place.path] = buffer;
        *out = keep(std::make_unique<OpenHandle>(OpenHandle{buffer, true}));
        return 0;
    });
}

int BusFilesystem::read(OpenHandle *handle, char *out, std::size_t size, off_t offset) {
    auto copy = [&] {
        const std::vector<uint8_t> &bytes = handle->buffer->bytes;
        // Reading at or past the end gives 0, the end of the file.
        if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size()) return 0;
        // Of 28 bytes, a read of 100 at offset 20 gets 8.
        std::size_t count = std::min(size, bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(out, bytes.data() + offset, count);
        return static_cast<int>(count);
    };
    // A writable handle shares its buffer with other writers, and a resize could move the bytes
    // during the copy, so it needs the lock.
    if (!handle->writable) return copy();
    std::lock_guard<std::mutex> hold(lock_);
    return copy();
}

// Changes memory only; the device is reached by a later commit. It takes the lock itself and
// returns its errors without logging them.
int BusFilesystem::write(OpenHandle *handle, const char *data, std::size_t size, off_t offset) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!handle->writable) return -EBADF;
    FileBuffer &buffer = *handle->buffer;
    if (offset < 0) return -EINVAL;
    std::size_t start = static_cast<std::size_t>(offset);
    // Bytes already on the device cannot be changed, and no gap may arise. With 10 bytes on the
    // device and 14 in the buffer, a write may start at 10 to 14.
    if (buffer.name.extension == kAddFileExtension && (start < buffer.deviceSize || start > buffer.bytes.size())) {
        return -EPERM;
    }
    // Refused as a whole: 10 bytes at offset 20 would end at 30, past the 28 of a counter file,
    // and none are stored.
    if (start + size > MaxContent(buffer.name.extension)) return -EFBIG;
    // A write that starts past the end leaves a gap, which is filled with zeros.
    if (buffer.bytes.size() < start + size) buffer.bytes.resize(start + size, 0);
    std::memcpy(buffer.bytes.data() + start, data, size);
    buffer.dirty = true;
    return static_cast<int>(size);
}

int BusFilesystem::truncate(const std::string &path, off_t size, OpenHandle *handle) {
    return guarded(path, [&] {
        // A writable handle leads straight to its buffer, so this works even when the path has
        // been unlinked. Otherwise the path is located.
        std::shared_ptr<FileBuffer> buffer = handle && handle->writable ? handle->buffer : nullptr;
        if (!buffer) {
            Place place = locate(path);
            if (place.kind == Place::Kind::RawFile) throw FsError(EROFS);
            if (place.kind != Place::Kind::Entry || place.isDirectory()) throw FsError(EISDIR);
            if (!place.exists()) throw FsError(ENOENT);
            buffer = writerFor(place, false);
        }
        // A negative size is taken as 0.
        std::size_t length = static_cast<std::size_t>(std::max<off_t>(size, 0));
        // Comes before the add-file check, so setting an add-file to the length it already has
        // succeeds.
        if (length == buffer->bytes.size()) return 0;
        if (buffer->name.extension == kAddFileExtension) throw FsError(EPERM);
        if (length > MaxContent(buffer->name.extension)) throw FsError(EFBIG);
        buffer->bytes.resize(length, 0);
        buffer->dirty = true;
        // A truncate of a path no one has open is a change of its own.
        if (!handle && buffer->writers == 0) {
            // Taken out of writers_ before the commit, so a commit that throws leaves no buffer
            // registered; the local pointer keeps it alive meanwhile.
            writers_.erase(buffer->path);
            commit(*buffer);
        }
        return 0;
    });
}

// Finds the device and the listing afresh, since either may have changed after the file was
// opened. If a step throws, dirty stays set and a later flush tries again.
void BusFilesystem::commit(FileBuffer &buffer) {
    DeviceRecord device = this->device(RomText(buffer.rom));
    Listing &parent = files_.listing(device, buffer.directories);
    ListedEntry *existing = FindListed(parent, EntryNameText(buffer.name));
    if (buffer.name.extension == kAddFileExtension) {
        commitAddFile(device, buffer, existing);
    } else if (existing) {
        files_.replace(device, buffer.directories, existing->entry, buffer.bytes);
    } else {
        files_.write(device, buffer.directories, buffer.name, buffer.bytes);
    }
    buffer.dirty = false;
    // From now on the listing shows the file, and readdir stops adding it from writers_.
    buffer.onDevice = true;
}

// Appends the bytes the device does not hold yet. After a failed append the
// device may hold part of it: the bytes are then written from the first one
// that the device does not hold as written, which may be one left half
// programmed.
void BusFilesystem::commitAddFile(const DeviceRecord &device, FileBuffer &buffer, const ListedEntry *existing) {
    const bool learnt = buffer.appendFailed;
    // Normally the device holds the first deviceSize bytes: with 10 there and 14 in the buffer,
    // the last 4 are appended.
    std::size_t from = buffer.deviceSize;
    if (learnt) {
        std::vector<uint8_t> onDevice;
        // With no entry on the device onDevice stays empty, so the offset becomes 0 and the whole
        // contents go through append.
        if (existing) onDevice = files_.read(device, buffer.directories, existing->entry).bytes;
        from = UnwrittenFrom(onDevice, buffer.bytes, buffer.path);
    }
    std::vector<uint8_t> rest(buffer.bytes.begin() + static_cast<std::ptrdiff_t>(from), buffer.bytes.end());
    if (!rest.empty()) {
        // Set before the device is touched and cleared only after success, so an exception leaves
        // it set and the next commit reads back what arrived.
        buffer.appendFailed = true;
        if (learnt && existing) {
            files_.writeAddFileAt(device, buffer.directories, buffer.name.name, from, rest);
        } else {
            files_.append(device, buffer.directories, buffer.name.name, rest);
        }
        buffer.appendFailed = false;
    }
    // Also reached with nothing left to write, when the device turned out to hold everything
    // already.
    buffer.deviceSize = buffer.bytes.size();
}

int BusFilesystem::flush(OpenHandle *handle) {
    if (!handle->writable) return 0;
    return guarded(handle->buffer->path, [&] {
        FileBuffer &buffer = *handle->buffer;
        // An unlinked buffer is passed over, or the deleted file would come back. After a
        // successful commit a repeated flush finds the buffer clean and does nothing.
        if (buffer.dirty && !buffer.unlinked) commit(buffer);
        return 0;
    });
}

// handles_ owns the handle. The caller gets a bare pointer, valid until it is passed to release().
OpenHandle *BusFilesystem::keep(std::unique_ptr<OpenHandle> handle) {
    OpenHandle *kept = handle.get();
    handles_[kept] = std::move(handle);
    return kept;
}

void BusFilesystem::release(OpenHandle *handle) {
    std::lock_guard<std::mutex> hold(lock_);
    auto kept = handles_.find(handle);
    if (kept == handles_.end()) return;
    // Moved out so that the handle outlives its map entry: the lines below still use it.
    std::unique_ptr<OpenHandle> owned = std::move(kept->second);
    handles_.erase(kept);
    if (!handle->writable) return;
    FileBuffer &buffer = *handle->buffer;
    // Other handles are still writing to this buffer, so it stays registered.
    if (--buffer.writers > 0) return;
    // Nothing is committed here. Changes that are still dirty are logged and go with the buffer.
    if (buffer.dirty && !buffer.unlinked) LogMessage(buffer.path + ": the last changes were not written");
    auto registered = writers_.find(buffer.path);
    // The path may belong to another buffer by now, for example when the file was unlinked and
    // created again. Only this handle's own buffer is taken out.
    if (registered != writers_.end() && registered->second == handle->buffer) writers_.erase(registered);
}

int BusFilesystem::unlink(const std::string &path) {
    return guarded(path, [&] {
        Place place = locate(path);
        if (place.kind == Place::Kind::RawFile) throw FsError(EROFS);
        if (place.kind != Place::Kind::Entry) throw FsError(EPERM);
        if (!place.exists()) throw FsError(ENOENT);
        if (place.isDirectory()) throw FsError(EISDIR);
        // The device comes first: if this throws, the buffer stays registered and the file goes on
        // as before.
        if (place.entry) files_.remove(place.device, place.directories, place.entry->entry);
        if (place.writer) {
            // Open handles keep the buffer and can still read and write it, but flush no longer
            // sends it to the device.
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
        EntryName name;
        if (int error = ParseEntryName(place.last, &name)) throw FsError(error);
        // A name parsed without an extension carries kDirectoryExtension, so anything else names a
        // file.
        if (name.extension != kDirectoryExtension) throw FsError(EINVAL);  // directories have no extension
        if (!place.device.writable) throw FsError(EROFS);
        CheckHasStructure(*place.parent, place.device.rom);
        files_.makeDirectory(place.device, place.directories, name.name);
        return 0;
    });
}

int BusFilesystem::rmdir(const std::string &path) {
    return guarded(path, [&] {
        Place place = locate(path);
        // The root, a device and the raw directory are directories that cannot go, hence EBUSY.
        if (place.kind != Place::Kind::Entry) throw FsError(place.kind == Place::Kind::RawFile ? ENOTDIR : EBUSY);
        if (!place.exists()) throw FsError(ENOENT);
        if (!place.isDirectory()) throw FsError(ENOTDIR);
        // Whether the directory is empty is not looked at here; removeDirectory decides.
        files_.removeDirectory(place.device, place.directories, EntryNameOf(place.entry->entry).name);
        return 0;
    });
}

int BusFilesystem::rename(const std::string &from, const std::string &to, unsigned int flags) {
    return guarded(from, [&] {
        if (flags & RENAME_EXCHANGE) throw FsError(EINVAL);
        Place source = locate(from);
        Place target = locate(to);
        if (source.kind != Place::Kind::Entry || target.kind != Place::Kind::Entry) throw FsError(EXDEV);
        // A file can only change its name within one directory of one device. On EXDEV, mv falls
        // back to copying and deleting.
        if (source.device.rom != target.device.rom || source.directories != target.directories) throw FsError(EXDEV);
        if (!source.exists()) throw FsError(ENOENT);
        // The structure renames files only; mv copies a directory instead.
        if (source.isDirectory()) throw FsError(EXDEV);
        // Has to come before the target is removed below, since here the target is the source
        // itself.
        if (source.path == target.path) return 0;
        EntryName newName;
        if (int error = ParseEntryName(target.last, &newName)) throw FsError(error);
        if (newName.extension == kDirectoryExtension) throw FsError(EINVAL);
        if (target.exists() && (flags & RENAME_NOREPLACE)) throw FsError(EEXIST);
        if (target.isDirectory()) throw FsError(EISDIR);
        // Unwritten contents go first, under the old name. The change forgets
        // the listing that the target's entry was found in: look it up again.
        if (source.writer && source.writer->dirty) {
            commit(*source.writer);
            target = locate(to);
        }
        if (target.entry) files_.remove(target.device, target.directories, target.entry->entry);
        if (target.writer) {
            // Handles still open on the replaced file must not write it back over the new one.
            target.writer->unlinked = true;
            writers_.erase(target.path);
        }
        // The commit and the removal may have changed the directory, so the pointers in source are
        // no longer good.
        Place renamed = locate(from);
        // source.exists() may have rested on the writer alone, so the entry has to be checked
        // again.
        if (!renamed.entry) throw FsError(ENOENT);
        files_.rename(renamed.device, renamed.directories, renamed.entry->entry, newName);
        if (source.writer) {
            writers_.erase(source.path);
            // The writer moves to the new name with its open handles. path is what flush and
            // release go by and name is what commit writes under, so both have to change along
            // with the key in writers_.
            source.writer->path = target.path;
            source.writer->name = newName;
            writers_[target.path] = source.writer;
        }
        return 0;
    });
}

int BusFilesystem::chmod(const std::string &path, mode_t mode) {
    return guarded(path, [&] {
        Place place = locate(path);
        if (place.kind == Place::Kind::RawFile || place.kind == Place::Kind::RawDirectory) throw FsError(EROFS);
        if (place.kind != Place::Kind::Entry) throw FsError(EPERM);
        if (!place.exists()) throw FsError(ENOENT);
        // One write bit for owner, group or others is enough: 0644 keeps writing, 0444 does not.
        bool keepsWrite = (mode & 0222) != 0;
        // Only entries on the device carry the attribute.
        if (!place.entry) return keepsWrite ? 0 : -EPERM;
        if (!place.device.writable) throw FsError(EROFS);
        // 0 allows writing, 1 protects a file and 2 a directory. Mode 0444 thus gives a file 1,
        // and 0555 gives a directory 2.
        int attribute = keepsWrite ? 0 : place.isDirectory() ? 2 : 1;
        // An unchanged attribute costs no write to the device.
        if (attribute == place.entry->entry.attribute) return 0;
        files_.setAttribute(place.device, place.directories, place.entry->entry, attribute);
        return 0;
    });
}

int BusFilesystem::chown(const std::string &path, uid_t owner, gid_t group) {
    return guarded(path, [&] {
        Place place = locate(path);
        if (place.kind == Place::Kind::Entry && !place.exists()) throw FsError(ENOENT);
        // An id of -1 means "leave as it is". Naming the mount's own owner or group succeeds
        // without doing anything; any other is refused, as no ownership is stored.
        bool otherOwner = owner != static_cast<uid_t>(-1) && owner != settings_.owner;
        bool otherGroup = group != static_cast<gid_t>(-1) && group != settings_.group;
        return otherOwner || otherGroup ? -EPERM : 0;
    });
}

int BusFilesystem::exists(const std::string &path) {
    return guarded(path, [&] {
        Place place = locate(path);
        // Missing devices and parent directories have already thrown in locate; only the last
        // component is left to check.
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
            // Any path below the root reports the figures of its whole device.
            devices.push_back(place.device);
        }
        std::memset(out, 0, sizeof *out);
        // Blocks of 32 bytes, so that one page counts as one block in the sums below.
        out->f_bsize = out->f_frsize = 32;
        out->f_namemax = kLongestEntryName;
        for (const DeviceRecord &device : devices) {
            // Devices of an unknown family or with memory type 0 add nothing to the totals.
            if (!device.knownFamily || device.properties.memoryType == 0) continue;
            int free = freePages(device);
            out->f_blocks += device.familySpec.pageCount;
            out->f_bfree += static_cast<fsblkcnt_t>(free);
        }
        out->f_bavail = out->f_bfree;
        // There is no separate count of files, so the page counts stand in for it.
        out->f_files = out->f_blocks;
        out->f_ffree = out->f_favail = out->f_bfree;
        return 0;
    });
}

int BusFilesystem::getxattr(const std::string &path, const std::string &name, std::string *value) {
    std::vector<std::string> names;
    // listxattr decides which names this path has, so the conditions stand in one place. It takes
    // the lock itself and therefore has to be called outside guarded.
    int listed = listxattr(path, &names);
    if (listed < 0) return listed;
    if (std::find(names.begin(), names.end(), name) == names.end()) return -ENODATA;
    return guarded(path, [&] {
        Place place = locate(path);
        if (name == "user.ravo.rom") *value = RomText(place.device.rom);
        if (name == "user.ravo.family") *value = HexByte(place.device.rom[0]);
        if (name == "user.ravo.description") *value = place.device.familySpec.description;
        if (name == "user.ravo.free") *value = std::to_string(freePages(place.device));
        if (name == "user.ravo.counter") {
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
            // The free pages are offered only where a structure exists to count them from.
            if (files_.listing(place.device, {}).hasStructure) names->push_back("user.ravo.free");
        }
        if (place.kind == Place::Kind::Entry && place.entry &&
            place.entry->entry.extension == kCounterFileExtension) {
            names->push_back("user.ravo.counter");
        }
        return 0;
    });
}

}  // namespace ravo_tool
