// ravoapi's own implementations of the network-level driver entries. They are
// bound into a port type's entry table when its driver module lacks an entry
// of the same name; callers reach them only through the exported forwarders.
#pragma once

#include <cstdint>

#include "trel/commands.h"

namespace ravo {

// Device search and the current number.
int32_t DefaultFirst(int32_t handle, void *buffer);
int32_t DefaultNext(int32_t handle, void *buffer);
int32_t DefaultFirstAlarm(int32_t handle, void *buffer);
int32_t DefaultNextAlarm(int32_t handle, void *buffer);
int32_t DefaultFamilySearchSetup(int32_t handle, void *buffer, int16_t family);
int32_t DefaultSkipFamily(int32_t handle, void *buffer);
int32_t DefaultRom(int32_t handle, void *buffer, int16_t rom[kRomBytes]);

// Selection and bus speed.
int32_t DefaultAccess(int32_t handle, void *buffer);
int32_t DefaultOverAccess(int32_t handle, void *buffer);
int32_t DefaultStrongAccess(int32_t handle, void *buffer);
int32_t DefaultStrongAlarmAccess(int32_t handle, void *buffer);
int32_t DefaultAutoOverDrive(int32_t handle, void *buffer, int16_t mode);

// Block transfers.
int32_t DefaultBlockStream(int32_t handle, uint8_t *block, int16_t length);
int32_t DefaultBlockIO(int32_t handle, uint8_t *block, int16_t length);

// Pages, packets and EPROM bytes.
int32_t DefaultExtendedReadPage(int32_t handle, void *buffer, int16_t page, uint8_t *out, int16_t mode);
int32_t DefaultReadPacket(int32_t handle, void *buffer, int16_t page, uint8_t *out, int16_t maxLength);
int32_t DefaultWritePacket(int32_t handle, void *buffer, int16_t page, const uint8_t *data, int16_t length);
int32_t DefaultProgramByte(int32_t handle, void *buffer, int16_t value, int16_t address, int16_t mode,
                           int16_t *bitsPerPass, int16_t force);

}  // namespace ravo
