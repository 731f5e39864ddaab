/*
 * Tracks which open-file records are taken and which device they belong to. FreeHandle only finds
 * a slot; it becomes taken when the caller writes a name into it, which has to happen before the
 * next search. FollowDevice marks open records stale when the device changes, and
 * CheckRecordDevice refuses them from then on. CheckFileOperation is the common gate, testing the
 * session before the device.
 */
#include "filestruct/file_handles.h"

#include <cstring>

#include "dispatch/current_device.h"
#include "dispatch/device_check.h"
#include "dispatch/port_records.h"
#include "ravoapi.h"

namespace ravo {

int32_t FreeHandle(int32_t handle, void *buffer) {
    PortRecord *record = FindPortRecord(handle, buffer);
    if (record == nullptr) return RAVO_E_SESSION;
    for (int h = 0; h < kApplicationHandles; ++h) {
        if (!InUse(record->fileHandles[h])) return h;
    }
    return RAVO_E_TOO_LONG;
}

void FollowDevice(PortRecord &port, const uint8_t rom[kRomBytes]) {
    if (std::memcmp(port.pathRom, rom, sizeof port.pathRom) == 0) return;
    for (int h = 0; h < kApplicationHandles; ++h) {
        // Bits are only added here, so going from device A to B and back to A does not revive a
        // record opened on A.
        if (InUse(port.fileHandles[h])) port.staleHandles |= static_cast<uint8_t>(1u << h);
    }
    std::memcpy(port.pathRom, rom, sizeof port.pathRom);
}

int32_t CheckRecordDevice(int32_t handle, void *buffer, const PortRecord &port, int16_t file) {
    if (!IsApplicationHandle(file)) return RAVO_OK;
    // Tested before the registration numbers: a stale record fails even when the current device is
    // the one pathRom names. File 2 has bit value 4.
    if (port.staleHandles & (1u << file)) return RAVO_E_NOT_SERVED;
    uint8_t rom[kRomBytes];
    if (!ReadCurrentRom(handle, buffer, rom)) return RAVO_E_NOT_SERVED;
    return std::memcmp(rom, port.pathRom, sizeof rom) == 0 ? RAVO_OK : RAVO_E_NOT_SERVED;
}

namespace {

bool SameFile(const FileHandle &record, const FileEntry &entry) {
    if ((record.extension & 0x7F) != (entry.extension & 0x7F)) return false;
    for (int i = 0; i < 4; ++i) {
        // Bit 7 is masked on the record's side only, so an entry byte with it set matches nothing.
        if ((record.name[i] & 0x7F) != entry.name[i]) return false;
    }
    return true;
}

}  // namespace

FileHandle *OpenRecordFor(PortRecord &port, const FileEntry &entry) {
    for (int h = 0; h < kApplicationHandles; ++h) {
        FileHandle &record = port.fileHandles[h];
        if (InUse(record) && SameFile(record, entry)) return &record;
    }
    return nullptr;
}

PortRecord *ValidPortRecord(int32_t handle, void *buffer) {
    PortRecord *record = FindPortRecord(handle, buffer);
    if (record == nullptr || RavoValidSession(handle) != 1) return nullptr;
    return record;
}

int32_t CheckFileOperation(int32_t handle, void *buffer, int16_t mode, RavoFamilyProperties &props,
                           PortRecord *&record) {
    record = ValidPortRecord(handle, buffer);
    if (record == nullptr) return RAVO_E_SESSION;
    const int32_t check = CheckDevice(handle, buffer, mode, &props);
    // Only 1 means allowed; 0 or another positive answer becomes RAVO_E_FAMILY, so that it cannot
    // pass for success.
    return check == 1 ? RAVO_OK : (check < 0 ? check : RAVO_E_FAMILY);
}

}  // namespace ravo
