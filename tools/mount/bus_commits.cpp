// The bus filesystem writing its buffers to the devices, and the room it
// asks of them first (the client's write_room.h).
#include <algorithm>
#include <cerrno>

#include "bus_place.h"

namespace ravo_mount {

int BusFilesystem::roomFor(FileBuffer &buffer, std::size_t size, const std::string &what) {
    DeviceRecord device = this->device(RomText(buffer.rom));
    files_.checkChangeable(device, buffer.directories);
    Listing &parent = files_.listing(device, buffer.directories);
    WriteRoomQuery query;
    query.eprom = IsEprom(device);
    query.addFile = buffer.name.extension == kAddFileExtension;
    query.replaces = FindListed(parent, EntryNameText(buffer.name)) != nullptr;
    query.entriesInDirectory = parent.entries.size();
    if (query.eprom && query.replaces) query.directoryPackets = files_.packetCount(device, buffer.directories);
    query.size = size;
    query.onDevice = buffer.deviceSize;
    const WriteRoom needed = PagesToWrite(query);
    const int free = files_.freePages(device);
    if (needed.total() <= free) return 0;
    const bool replacing = query.replaces && !query.addFile;
    const std::string cause =
        CauseText(Cause::NoRoom, {{"needed", CountText(needed.total(), "page")},
                                  {"content", std::to_string(needed.content)},
                                  {"directory", std::to_string(needed.directory)},
                                  {"replacing", replacing ? ", as the old contents stay until the new ones are written" : ""},
                                  {"free", std::to_string(free)}});
    const std::string text = what + " failed: " + cause;
    LogMessage(buffer.path + ": " + text);
    buffer.lastFailure = text;
    return ENOSPC;
}

int BusFilesystem::roomForTemporary(const FileBuffer &buffer, std::size_t size, const std::string &what) {
    if (size <= buffer.bytes.size() || temporary_.fits(size - buffer.bytes.size())) return 0;
    LogMessage(buffer.path + ": " + what + " failed: the files under names the device cannot hold would take more than the " +
               CountText(static_cast<long>(temporary_.limit()), "byte") + " the mount keeps for them (-o temporary=BYTES)");
    return ENOSPC;
}

bool BusFilesystem::sameAsOnDevice(const DeviceRecord &device, const FileBuffer &buffer, const FileEntry &existing) {
    return files_.read(device, buffer.directories, existing).bytes == buffer.bytes;
}

void BusFilesystem::commit(FileBuffer &buffer) {
    DeviceRecord device = this->device(RomText(buffer.rom));
    Listing &parent = files_.listing(device, buffer.directories);
    ListedEntry *found = FindListed(parent, EntryNameText(buffer.name));
    std::optional<FileEntry> existing;
    if (found) existing = found->entry;
    try {
        if (existing && existing->extension == kCounterFileExtension) {
            throw FsError(EACCES, CounterFileText(BufferText(buffer)));
        }
        if (buffer.name.extension == kAddFileExtension) {
            commitAddFile(device, buffer);
        } else if (existing) {
            // EPROM keeps whatever it is given: the same contents again are not programmed.
            if (!IsEprom(device) || !sameAsOnDevice(device, buffer, *existing)) {
                files_.replace(device, buffer.directories, *existing, buffer.bytes);
            }
        } else {
            files_.write(device, buffer.directories, buffer.name, buffer.bytes);
        }
    } catch (const OperationFailed &failed) {
        buffer.lastFailure = FailureText(failed);  // the client's changes name the cause the bus shows
        throw;
    } catch (const FsError &error) {
        buffer.lastFailure = error.what();
        throw;
    }
    // New contents took the name: a temporary file parked under it keeps the old ones.
    temporary_.unpark(buffer.rom, buffer.directories, buffer.name);
    buffer.dirty = false;
    buffer.onDevice = true;
    buffer.lastFailure.clear();
}

// Appends the bytes the device does not hold yet. After a failed append the
// device may hold part of it: the client completes the add-file from the
// first byte the device does not hold as written, which may be one left
// half programmed (files.h).
void BusFilesystem::commitAddFile(const DeviceRecord &device, FileBuffer &buffer) {
    if (buffer.bytes.size() > buffer.deviceSize) {
        const bool resumes = buffer.appendFailed;
        buffer.appendFailed = true;
        if (resumes) {
            files_.completeAppend(device, buffer.directories, buffer.name.name, buffer.bytes);
        } else {
            const std::vector<uint8_t> rest(buffer.bytes.begin() + static_cast<std::ptrdiff_t>(buffer.deviceSize),
                                            buffer.bytes.end());
            files_.append(device, buffer.directories, buffer.name.name, rest);
        }
        buffer.appendFailed = false;
    }
    buffer.deviceSize = buffer.bytes.size();
}

// A file is written once: a flush that would write no data (the shell's
// flush of the descriptor it only duplicated for `>`, a truncate to
// nothing) waits for the release, by which time the data may have come. On
// EPROM that is what keeps an empty file from being programmed first and
// then replaced for good; elsewhere it keeps a write refused for room from
// leaving an empty file behind.
bool BusFilesystem::waitsForRelease(const FileBuffer &buffer) {
    return buffer.bytes.empty() && buffer.name.extension != kAddFileExtension;
}

}  // namespace ravo_mount
