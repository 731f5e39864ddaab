// The port's open-file records: 0 to 3 for the application, 4 for the
// internal file operations of directory making and removal. A record is in
// use while byte 0 of its name is not 0.
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"
#include "ravoapi.h"

namespace ravo {

constexpr int kApplicationHandles = 4;

// Lowest free record 0 to 3; RAVO_E_TOO_LONG when all four are in use;
// RAVO_E_SESSION.
int32_t FreeHandle(int32_t handle, void *buffer);

inline bool InUse(const FileHandle &record) { return record.name[0] != 0; }
inline void Release(FileHandle &record) { record.name[0] = 0; }
inline bool IsApplicationHandle(int16_t file) { return file >= 0 && file < kApplicationHandles; }

// An open-file record belongs to the device the port's file operations work
// on, the one pathRom names, from the moment it is taken. When they go on
// with another device (FollowDevice), the records then open are marked stale:
// the record keeps no registration number of its own, so it cannot tell its
// device again, and can only be closed.

// The port's file operations go on with device rom: pathRom := rom; when that
// is another device, the records open now become stale.
void FollowDevice(PortRecord &port, const uint8_t rom[kRomBytes]);

// Record h (0 to 3), just taken, belongs to the device pathRom names.
inline void BindToPathDevice(PortRecord &port, int h) { port.staleHandles &= static_cast<uint8_t>(~(1u << h)); }

// RAVO_OK when record `file` belongs to the current device; RAVO_E_NOT_SERVED
// when another device is current or the record is stale. The record of
// RavoDirectoryMR, taken within the running call, always belongs to it.
int32_t CheckRecordDevice(int32_t handle, void *buffer, const PortRecord &port, int16_t file);

// The application's open-file record of entry's name and extension (bit 7
// of the record's bytes ignored), or null when none is open for it.
FileHandle *OpenRecordFor(PortRecord &port, const FileEntry &entry);

// The port record after the port checks every file operation starts with: a
// record for the port and a valid session (else null).
PortRecord *ValidPortRecord(int32_t handle, void *buffer);

// The port checks of a file operation: ValidPortRecord (else RAVO_E_SESSION),
// then CheckDevice in mode. RAVO_OK, or the failure code (RAVO_E_FAMILY for
// a refusal that is not negative).
int32_t CheckFileOperation(int32_t handle, void *buffer, int16_t mode, RavoFamilyProperties &props,
                           PortRecord *&record);

}  // namespace ravo
