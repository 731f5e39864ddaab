// RavoDirectoryMR: making and removing subdirectories of the current
// directory. A subdirectory is a one-page chain holding its header; it is
// written and deleted through the file operations with record 4.
#include <cstring>

#include "dispatch/port_records.h"
#include "filestruct/cached_packets.h"
#include "filestruct/directory.h"
#include "filestruct/file_handles.h"
#include "filestruct/names.h"
#include "ravoapi.h"

namespace ravo {
namespace {

constexpr int16_t kMake = 0;
constexpr int16_t kRemove = 1;

FileHandle &PrepareRecord(PortRecord &port, const uint8_t name[4]) {
    FileHandle &record = port.fileHandles[kDirectoryMRRecord];
    // Clearing the whole record removes what an earlier call left; writing the name is what puts
    // it in use.
    record = FileHandle{};
    std::memcpy(record.name, name, 4);
    record.extension = kDirectoryExtension;
    record.openedForRead = 0;
    return record;
}

int32_t MakeDirectory(int32_t handle, void *buffer, PortRecord &port, const uint8_t name[4], uint8_t current) {
    // Tested before the record is taken, so nothing needs releasing here.
    if (port.dirDepth >= kMaxDirDepth) return RAVO_E_TOO_DEEP;
    FileHandle &record = PrepareRecord(port, name);
    // A failed lookup lets the creation go on: the write's own reads report it.
    if (FindEntry(handle, buffer, current, record) >= 0) {
        Release(record);
        return RAVO_E_CHECK;
    }
    record.startPage = 0;
    // Bytes 2 to 6 name the parent: ROOT and 0 under the root, else the parent's name and first
    // page, so a parent starting at page 9 puts 9 in byte 6.
    uint8_t header[kHeaderSize] = {kDirectoryMark, 0x00, 'R', 'O', 'O', 'T', 0};
    if (current != 0) {
        // A nonzero current comes from dirPath, so dirDepth is at least 1 here.
        std::memcpy(header + 2, port.dirPath[port.dirDepth - 1].name, 4);
        header[6] = current;
    }
    port.internalDirOp = 1;
    const int32_t r = RavoWriteFile(handle, buffer, kDirectoryMRRecord, header, kHeaderSize);
    // Cleared before the result is looked at, so a failed write does not leave the flag set for
    // later calls.
    port.internalDirOp = 0;
    if (r < 0) {
        Release(record);
        return r;
    }
    return RAVO_OK;
}

int32_t RemoveDirectory(int32_t handle, void *buffer, PortRecord &port, const uint8_t name[4], uint8_t current) {
    FileHandle &record = PrepareRecord(port, name);
    const int32_t found = FindEntry(handle, buffer, current, record);
    // Release clears only the first name byte, so startPage, read below, survives.
    Release(record);
    if (found < 0) return found;
    uint8_t data[kMaxPagePacketLength];
    uint8_t page = record.startPage;
    const int32_t length = ReadPacketRetrying(handle, buffer, data, kDataPacket, page);
    if (length < 0) return length;
    // An empty directory is 8 bytes with continuation 0; one entry makes it 15, and a nonzero
    // continuation means another packet follows.
    if (length != kHeaderSize + 1 || data[kHeaderSize] != 0) return RAVO_E_NOT_EMPTY;

    FileEntry entry{};
    std::memcpy(entry.name, name, 4);
    entry.extension = kDirectoryExtension;
    // RavoDeleteFile refuses a directory entry with RAVO_E_NAME unless this flag is 1.
    port.internalDirOp = 1;
    const int32_t r = RavoDeleteFile(handle, buffer, &entry);
    port.internalDirOp = 0;
    return r < 0 ? r : RAVO_OK;
}

}  // namespace
}  // namespace ravo

using namespace ravo;

int32_t RavoDirectoryMR(int32_t session, void *state, int16_t operation, uint8_t name[4]) {
    PortRecord *record = ValidPortRecord(session, state);
    if (record == nullptr) return RAVO_E_SESSION;
    if (RavoPortSetup(session) != 1) return RAVO_E_PACKET;
    if (name == nullptr || CheckFileName(name) == 0) return RAVO_E_NAME;
    // This call may reset dirDepth when the device changed, so it has to run before MakeDirectory
    // tests the depth and reads the path.
    const int32_t current = CurrentDirectoryPage(session, state);
    if (current < 0) return current;
    if (operation == kMake) return MakeDirectory(session, state, *record, name, static_cast<uint8_t>(current));
    if (operation == kRemove) return RemoveDirectory(session, state, *record, name, static_cast<uint8_t>(current));
    return RAVO_E_JOB;
}
