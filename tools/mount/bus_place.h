// What the bus filesystem's operations share across the files that make
// them (bus_filesystem.cpp, bus_commits.cpp, bus_renames.cpp): the place a
// path names, the mount's rules for names and messages, and the wrappers
// that take the lock and turn failures into an errno. Internal to them.
#pragma once

#include <cerrno>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bus_filesystem.h"
#include "fs_error.h"
#include "mount_log.h"

namespace ravo_mount {

struct BusFilesystem::Place {
    enum class Kind { Top, Device, RawDirectory, RawFile, Entry };
    Kind kind = Kind::Top;
    std::string path;  // normalised
    DeviceRecord device;
    std::string rawName;
    std::vector<Name> directories;  // Entry: of the parent
    std::string last;               // Entry: the last component
    Listing *parent = nullptr;      // Entry: the parent's listing
    ListedEntry *entry = nullptr;   // Entry: the device entry shown under the name, or null
    ListedEntry *parked = nullptr;  // Entry: the device entry under the name, hidden by a temporary file
    std::shared_ptr<FileBuffer> writer;
    std::shared_ptr<FileBuffer> temporary;  // a file under a name the device cannot hold

    bool isDirectory() const { return entry && entry->entry.extension == kDirectoryExtension; }
    bool isCounterFile() const { return entry && entry->entry.extension == kCounterFileExtension; }
    bool exists() const { return entry || writer || temporary; }
    ListedEntry *deviceEntry() const { return entry ? entry : parked; }
};

inline bool IsEprom(const DeviceRecord &device) { return IsEpromMemory(device.properties.memoryType); }

// A file name the device can hold: NAME.EXT in the one form the devices
// show, with an extension the device's memory type has.
inline bool HoldableFileName(const DeviceRecord &device, const std::string &component, EntryName *out) {
    DevicePath name;
    if (ParseMountEntry(component, NameUse::NewName, &name) != 0) return false;
    *out = EntryNameOf(name);
    return ExtensionFits(out->extension, device.properties.memoryType);
}

inline bool SameName(const EntryName &a, const EntryName &b) { return a.name == b.name && a.extension == b.extension; }

// The buffer's path in messages: ROM:/SUB/NAME.EXT, or the mount path of a temporary file.
inline std::string BufferText(const FileBuffer &buffer) {
    return buffer.temporary ? buffer.path : MountPathText(buffer.rom, buffer.directories, EntryNameText(buffer.name));
}

inline std::string CounterFileText(const std::string &text) {
    return text + ": counter files are read-only in the mount: the file operations write a file only whole and "
                  "new, and its counter belongs to its page, which a new copy would not keep";
}

template <typename Body>
int BusFilesystem::guarded(const std::string &path, Body body) {
    std::lock_guard<std::mutex> hold(lock_);
    return attempt(path, body);
}

template <typename Body>
int BusFilesystem::attempt(const std::string &path, Body body) {
    deviceInUse_.reset();
    try {
        return body();
    } catch (const FsError &error) {
        if (*error.what()) LogMessage(path + ": " + error.what());
        return -error.error();
    } catch (OperationFailed &failed) {
        return failure(path, failed);
    } catch (const ArgumentRefused &refused) {
        LogMessage(path + ": " + refused.what());
        return -ErrnoOf(refused.category());
    } catch (const std::exception &error) {
        LogMessage(path + ": " + error.what());
        return -EIO;
    }
}

}  // namespace ravo_mount
