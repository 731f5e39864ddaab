// The bus filesystem writing its buffers to the devices, and the room it
// asks of them first (write_room.h).
#include <algorithm>
#include <cerrno>

#include "bus_place.h"
#include "output.h"
#include "client.h"
#include "write_room.h"

namespace ravo_tool {

namespace {

// Where the add-file's bytes on the device stop matching those written to
// it: the offset to write from. A byte may lie between erased and its value
// (a programming cut short); one that cannot take its value, or bytes past
// the end of those written, were not written by the mount.
std::size_t UnwrittenFrom(const std::vector<uint8_t> &onDevice, const std::vector<uint8_t> &written,
                          const std::string &path) {
    bool fits = onDevice.size() <= written.size();
    std::size_t same = 0;
    while (fits && same < onDevice.size() && onDevice[same] == written[same]) ++same;
    for (std::size_t i = same; fits && i < onDevice.size(); ++i) fits = (onDevice[i] & written[i]) == written[i];
    if (!fits) throw FsError(EIO, path + ": the add-file on the device holds bytes other than those written to it");
    return same;
}

}  // namespace

int BusFilesystem::freePages(const DeviceRecord &device) {
    Listing &root = files_.listing(device, {});
    if (!root.hasStructure || root.readFromPages) return 0;
    int free = 0;
    for (int page = 0; page <= device.properties.maxPage; ++page) {
        if ((root.bitmap[page / 8] & (1 << (page % 8))) == 0) ++free;
    }
    return free;
}

int BusFilesystem::roomFor(FileBuffer &buffer, std::size_t size, const std::string &what) {
    DeviceRecord device = this->device(RomText(buffer.rom));
    files_.checkChangeable(device, buffer.directories);
    Listing &parent = files_.listing(device, buffer.directories);
    WriteRoomQuery query;
    query.eprom = IsEprom(device);
    query.addFile = buffer.name.extension == kAddFileExtension;
    query.replaces = FindListed(parent, EntryNameText(buffer.name)) != nullptr;
    query.entriesInDirectory = parent.entries.size();
    query.size = size;
    query.onDevice = buffer.deviceSize;
    const WriteRoom needed = PagesToWrite(query);
    const int free = freePages(device);
    if (needed.total() <= free) return 0;
    std::string text = what + " failed: " + MeaningOf(RAVO_E_REDIRECTED, Layer::Files) + " (it needs " +
                       CountText(needed.total(), "page") + ": " + std::to_string(needed.content) +
                       " for the contents, " + std::to_string(needed.directory) + " for directory packets" +
                       (query.replaces && !query.addFile ? ", as the old contents stay until the new ones are written" : "") +
                       "; " + std::to_string(free) + " free)";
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
            commitAddFile(device, buffer, found);
        } else if (existing) {
            // EPROM keeps whatever it is given: the same contents again are not programmed.
            if (!IsEprom(device) || !sameAsOnDevice(device, buffer, *existing)) {
                files_.replace(device, buffer.directories, *existing, buffer.bytes);
            }
        } else {
            files_.write(device, buffer.directories, buffer.name, buffer.bytes);
        }
    } catch (const OperationFailed &failed) {
        buffer.lastFailure = FailureText(failed);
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
// device may hold part of it: the bytes are then written from the first one
// that the device does not hold as written, which may be one left half
// programmed.
void BusFilesystem::commitAddFile(const DeviceRecord &device, FileBuffer &buffer, const ListedEntry *existing) {
    const bool learnt = buffer.appendFailed;
    std::size_t from = buffer.deviceSize;
    if (learnt) {
        std::vector<uint8_t> onDevice;
        if (existing) onDevice = files_.read(device, buffer.directories, existing->entry).bytes;
        from = UnwrittenFrom(onDevice, buffer.bytes, buffer.path);
    }
    std::vector<uint8_t> rest(buffer.bytes.begin() + static_cast<std::ptrdiff_t>(from), buffer.bytes.end());
    if (!rest.empty()) {
        buffer.appendFailed = true;
        if (learnt && existing) {
            files_.writeAddFileAt(device, buffer.directories, buffer.name.name, from, rest);
        } else {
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

}  // namespace ravo_tool
