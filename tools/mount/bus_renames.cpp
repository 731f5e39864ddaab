// The bus filesystem's renames within a directory, and the temporary names
// they meet (temporary_files.h): a temporary file renamed onto a name the
// device can hold is written under it; a device file renamed onto a
// temporary name is parked.
#include <cerrno>

#include "bus_place.h"

namespace ravo_mount {

void BusFilesystem::removeParked(const FileBuffer &temporary) {
    DeviceRecord device = this->device(RomText(temporary.rom));
    ListedEntry *parked = FindListed(files_.listing(device, temporary.directories), EntryNameText(*temporary.parks));
    if (parked) files_.remove(device, temporary.directories, parked->entry);
}

// A temporary file removed: a device file renamed onto its name goes with it.
void BusFilesystem::dropTemporary(const Place &place) {
    if (place.temporary->parks) removeParked(*place.temporary);
    temporary_.take(place.path);
    place.temporary->unlinked = true;
}

std::shared_ptr<FileBuffer> BusFilesystem::makeTemporary(const Place &place) {
    auto buffer = std::make_shared<FileBuffer>();
    buffer->path = place.path;
    buffer->rom = place.device.rom;
    buffer->directories = place.directories;
    buffer->temporary = true;
    buffer->dirty = true;
    if (!temporary_.fits(0)) {
        throw FsError(ENOSPC, place.path + " cannot be made: the files under names the device cannot hold take the " +
                                  CountText(static_cast<long>(temporary_.limit()), "byte") +
                                  " the mount keeps for them (-o temporary=BYTES)");
    }
    temporary_.add(buffer);
    return buffer;
}

// The buffer of a file that now has the target's name on the device: the
// writers that still hold it write there.
void BusFilesystem::bufferMovedTo(const std::shared_ptr<FileBuffer> &buffer, const Place &target,
                                  const EntryName &newName) {
    writers_.erase(buffer->path);
    buffer->path = target.path;
    buffer->name = newName;
    buffer->temporary = false;
    buffer->parks.reset();
    buffer->onDevice = true;
    buffer->dirty = false;
    buffer->deviceSize = buffer->bytes.size();
    if (buffer->writers > 0) writers_[target.path] = buffer;
}

// A temporary file renamed onto a name the device can hold is written under
// it, by the same safe replace as any change. One that parks a device file
// and was not changed gives that file the name instead.
void BusFilesystem::renameTemporaryOntoDevice(const Place &source, const Place &target, const EntryName &newName) {
    std::shared_ptr<FileBuffer> moving = source.temporary;
    std::optional<FileEntry> existing;
    if (target.deviceEntry()) existing = target.deviceEntry()->entry;
    const std::string text = MountPathText(target.device.rom, target.directories, target.last);
    if (existing && existing->extension == kCounterFileExtension) throw FsError(EACCES, CounterFileText(text));
    if (existing && existing->extension == kAddFileExtension) {
        throw FsError(EPERM, text + ": an add-file only grows; it cannot be replaced");
    }
    const bool ownEntry = moving->parks && SameName(*moving->parks, newName);
    // The file operations rename no file to a counter file, nor between an add-file and another file.
    const bool renamable = moving->parks && newName.extension != kCounterFileExtension &&
                           (moving->parks->extension == kAddFileExtension) == (newName.extension == kAddFileExtension);
    if (ownEntry && !moving->dirty) {
        // Renamed back unchanged: the device file is shown again.
    } else if (!ownEntry && renamable && !moving->dirty) {
        ListedEntry *parked = FindListed(*target.parent, EntryNameText(*moving->parks));
        if (!parked) throw FsError(ENOENT);
        const FileEntry parkedEntry = parked->entry;
        if (existing) files_.remove(target.device, target.directories, *existing);
        files_.rename(target.device, target.directories, parkedEntry, newName);
    } else {
        FileBuffer written = *moving;
        written.path = target.path;
        written.name = newName;
        written.temporary = false;
        written.deviceSize = 0;
        commit(written);
        if (moving->parks && !ownEntry) removeParked(*moving);
    }
    // The target's name now holds these contents: what was being written under it goes.
    if (target.writer) {
        target.writer->unlinked = true;
        writers_.erase(target.path);
    }
    temporary_.take(source.path);
    temporary_.unpark(target.device.rom, target.directories, newName);
    const bool protect = moving->readOnly;
    bufferMovedTo(moving, target, newName);
    if (protect) {
        ListedEntry *written = FindListed(files_.listing(target.device, target.directories), target.last);
        if (written && written->entry.attribute == 0) {
            files_.setAttribute(target.device, target.directories, written->entry, true);
        }
    }
}

// A device file renamed onto a name the device cannot hold stays on the
// device, hidden, and the temporary file that takes the name holds a copy.
// Handles open on it write to the temporary file, as they would follow a
// renamed file.
void BusFilesystem::park(const Place &source, const Place &target) {
    if (source.writer && source.writer->dirty) commit(*source.writer);
    Place moved = locate(source.path);
    if (!moved.entry) throw FsError(ENOENT);
    const FileEntry parked = moved.entry->entry;
    std::shared_ptr<FileBuffer> buffer = moved.writer;
    if (!buffer) {
        buffer = std::make_shared<FileBuffer>();
        buffer->bytes = files_.read(moved.device, moved.directories, parked).bytes;
    }
    if (!temporary_.fits(buffer->bytes.size())) {
        throw FsError(ENOSPC, target.path + ": the files under names the device cannot hold would take more than the " +
                                  CountText(static_cast<long>(temporary_.limit()), "byte") +
                                  " the mount keeps for them (-o temporary=BYTES)");
    }
    if (target.entry) files_.remove(target.device, target.directories, target.entry->entry);
    if (target.temporary) dropTemporary(target);
    writers_.erase(source.path);
    buffer->path = target.path;
    buffer->rom = target.device.rom;
    buffer->directories = target.directories;
    buffer->temporary = true;
    buffer->dirty = false;
    buffer->readOnly = parked.attribute == 1;
    buffer->parks = EntryNameOf(parked);
    temporary_.add(buffer);
}

void BusFilesystem::renameDeviceFile(const Place &source, int oldExtension, Place &target, const std::string &to,
                                     const EntryName &newName) {
    if (target.deviceEntry() && target.deviceEntry()->entry.extension == kCounterFileExtension) {
        throw FsError(EACCES, CounterFileText(MountPathText(target.device.rom, target.directories, target.last)));
    }
    // Refused by the file operations: checked before anything is removed.
    if (newName.extension == kCounterFileExtension || (oldExtension == kAddFileExtension) != (newName.extension == kAddFileExtension)) {
        throw FsError(EINVAL);
    }
    // Unwritten contents go first, under the old name. The change forgets
    // the listing that the target's entry was found in: look it up again.
    if (source.writer && source.writer->dirty) {
        commit(*source.writer);
        target = locate(to);
    }
    if (ListedEntry *existing = target.deviceEntry()) files_.remove(target.device, target.directories, existing->entry);
    if (target.writer) {
        target.writer->unlinked = true;
        writers_.erase(target.path);
    }
    Place renamed = locate(source.path);
    if (!renamed.entry) throw FsError(ENOENT);
    files_.rename(renamed.device, renamed.directories, renamed.entry->entry, newName);
    temporary_.unpark(target.device.rom, target.directories, newName);
    if (source.writer) bufferMovedTo(source.writer, target, newName);
}

int BusFilesystem::rename(const std::string &from, const std::string &to, unsigned int flags) {
    return guarded(from, [&] {
        if (flags & RENAME_EXCHANGE) throw FsError(EINVAL);
        Place source = locate(from);
        if (source.kind != Place::Kind::Entry) throw FsError(EXDEV);
        if (!source.exists()) throw FsError(ENOENT);
        // The structure renames files only; mv copies a directory instead.
        if (source.isDirectory()) throw FsError(EXDEV);
        const int sourceExtension = source.entry ? source.entry->entry.extension : source.writer ? source.writer->name.extension : -1;
        // Looking up the target may read the listing again: the source's
        // entry is looked up afresh where it is needed.
        Place target = locate(to);
        if (target.kind != Place::Kind::Entry) throw FsError(EXDEV);
        if (source.device.rom != target.device.rom || source.directories != target.directories) throw FsError(EXDEV);
        if (source.path == target.path) return 0;
        if (target.exists() && (flags & RENAME_NOREPLACE)) throw FsError(EEXIST);
        if (target.isDirectory()) throw FsError(EISDIR);
        EntryName newName;
        const bool holdable = HoldableFileName(target.device, target.last, &newName);
        if (source.temporary && holdable) {
            renameTemporaryOntoDevice(source, target, newName);
        } else if (source.temporary) {
            if (target.entry) files_.remove(target.device, target.directories, target.entry->entry);
            if (target.temporary) dropTemporary(target);
            std::shared_ptr<FileBuffer> moving = temporary_.take(source.path);
            moving->path = target.path;
            temporary_.add(moving);
        } else if (holdable) {
            renameDeviceFile(source, sourceExtension, target, to, newName);
        } else {
            park(source, target);
        }
        return 0;
    });
}

}  // namespace ravo_mount
