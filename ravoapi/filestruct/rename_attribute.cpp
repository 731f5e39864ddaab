// RavoReNameFile and RavoAttribute: changing one directory entry in place.
#include <cstring>

#include "dispatch/device_check.h"
#include "filestruct/cached_packets.h"
#include "filestruct/directory.h"
#include "filestruct/file_handles.h"
#include "filestruct/file_kinds.h"
#include "filestruct/names.h"
#include "ravoapi.h"

namespace ravo {
namespace {

// The directory packet holding an entry, checked to still hold it where the
// locator says.
struct EntryPacket {
    uint8_t page = 0;
    // Counts the continuation byte too, and goes back unchanged to the write.
    int length = 0;
    uint8_t data[kMaxPagePacketLength] = {0};
};

// Reads the packet afresh and compares name and extension, so that a stale locator cannot lead to
// another file's entry being overwritten. The attribute flag is left out of the comparison.
int32_t ReadEntryPacket(int32_t handle, void *buffer, const FileHandle &loc, EntryPacket &packet) {
    packet.page = loc.entryPage;
    const int32_t length = ReadPacketRetrying(handle, buffer, packet.data, kDataPacket, packet.page);
    if (length < 0) return length;
    // The packet's last byte is the continuation byte, so the entry must end before it.
    if (loc.entryOffset + kEntrySize > length - 1) return RAVO_E_UNSUPPORTED;
    const uint8_t *entry = packet.data + loc.entryOffset;
    if (!NameMatches(entry, loc.name) || ExtensionOf(entry[kEntryExtension]) != ExtensionOf(loc.extension))
        return RAVO_E_ADDRESS;
    packet.length = length;
    return RAVO_OK;
}

int32_t WriteEntryPacket(int32_t handle, void *buffer, const EntryPacket &packet) {
    return WritePacketRetrying(handle, buffer, packet.data, packet.page, static_cast<int16_t>(packet.length));
}

}  // namespace
}  // namespace ravo

using namespace ravo;

// Checks the new name and the handle, makes sure the name is free, then patches name and extension
// in the entry's packet and writes that packet back. The file's content pages are not touched.
int32_t RavoReNameFile(int32_t session, void *state, int16_t file, FileEntry *entry) {
    RavoFamilyProperties props{};
    PortRecord *record = nullptr;
    const int32_t ready = CheckFileOperation(session, state, kCheckWrite, props, record);
    if (ready != RAVO_OK) return ready;
    if (!IsApplicationHandle(file)) return RAVO_E_FILE_HANDLE;
    if (!ValidEntryName(entry)) return RAVO_E_NAME;
    FileHandle &open = record->fileHandles[file];
    const uint8_t extension = entry->extension;
    // The attribute flag may not come in with the new extension; it is put back from the open
    // handle further down.
    if ((extension & kAttributeFlag) || extension >= kCounterExtension) return RAVO_E_NAME;
    // An add-file can only become another add-file, and an ordinary file can't become one, since
    // their pages are laid out differently.
    if ((extension == kAddFileExtension) != (open.extension == kAddFileExtension)) return RAVO_E_NAME;
    if (!InUse(open)) return RAVO_E_BLOCK;
    if (open.openedForRead == 0) return RAVO_E_ADDRESS;
    const int32_t device = CheckRecordDevice(session, state, *record, file);
    if (device != RAVO_OK) return device;

    // The new name must be free in the directory holding the entry, which
    // need not be the current one.
    const int32_t directory = DirectoryHolding(session, state, open.entryPage);
    if (directory < 0) return directory;
    FileHandle loc{};
    std::memcpy(loc.name, entry->name, 4);
    loc.extension = extension;
    const int32_t found = FindEntry(session, state, static_cast<uint8_t>(directory), loc);
    // A taken name also releases the handle, so the file must be opened again before another try.
    if (found >= 0) {
        Release(open);
        return RAVO_E_CHECK;
    }
    // RAVO_E_ADDRESS, no such entry, is the one result that lets the rename go on; other codes are
    // real failures.
    if (found != RAVO_E_ADDRESS) return found;

    EntryPacket packet;
    int32_t r = ReadEntryPacket(session, state, open, packet);
    if (r != RAVO_OK) return r;
    uint8_t *stored = packet.data + open.entryOffset;
    std::memcpy(stored, entry->name, 4);
    stored[kEntryExtension] = static_cast<uint8_t>(extension | (open.attribute != 0 ? kAttributeFlag : 0));
    r = WriteEntryPacket(session, state, packet);
    if (r != RAVO_OK) return r;
    // The handle still carries the old name, which would no longer match the entry, so it is given
    // up.
    Release(open);
    return RAVO_OK;
}

// Sets or clears the attribute flag in the entry's extension byte, looking the entry up in the
// current directory. No open handle is needed.
int32_t RavoAttribute(int32_t session, void *state, int16_t attribute, FileEntry *entry) {
    RavoFamilyProperties props{};
    PortRecord *record = nullptr;
    const int32_t ready = CheckFileOperation(session, state, kCheckWrite, props, record);
    if (ready != RAVO_OK) return ready;
    if (!ValidEntryName(entry)) return RAVO_E_NAME;
    const bool directory = ExtensionOf(entry->extension) == kDirectoryExtension;
    // A directory takes 2 and a file 1, while 0 clears either; 1 for a directory gives RAVO_E_JOB.
    const int16_t flagged = directory ? 2 : 1;
    if (attribute != 0 && attribute != flagged) return RAVO_E_JOB;

    FileHandle loc{};
    const int32_t found = FindInCurrentDirectory(session, state, entry->name, entry->extension, loc);
    if (found < 0) return found;
    // Nothing is written when the entry already has the wanted attribute.
    if (attribute == loc.attribute) return RAVO_OK;

    EntryPacket packet;
    int32_t r = ReadEntryPacket(session, state, loc, packet);
    if (r != RAVO_OK) return r;
    // A reference into the packet, so the change below is part of what gets written back.
    uint8_t &stored = packet.data[loc.entryOffset + kEntryExtension];
    stored = attribute != 0 ? static_cast<uint8_t>(stored | kAttributeFlag) : ExtensionOf(stored);
    return WriteEntryPacket(session, state, packet);
}
