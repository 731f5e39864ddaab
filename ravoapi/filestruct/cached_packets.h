// The three ways the file structure and the program jobs reach a device's
// memory: packets through the program-job image, the page cache and page
// redirection; packet writes into the job image or onto the device; and raw
// page reads. Every file-structure packet fits one page
// (kMaxPagePacketLength bytes).
#pragma once

#include <cstdint>

#include "dispatch/page_format.h"
#include "filestruct/page_cache.h"

namespace ravo {

// Reads the packet of page (statusBit 0) or a status-memory page (0x80) into
// data (29 bytes at least). page comes back as the page actually read after
// redirections; fromDevice, when given, tells whether the packet came from
// the device in this call (not from the job image or the cache). Length 0 to
// 29 (8 for a status page). While a program job is open, the first read of
// a data page that the job holds nothing for is noted in it (what a run
// checks the device against). RAVO_E_SESSION; RAVO_E_FAMILY current number
// unreadable; RAVO_E_UNSUPPORTED read failed and may be repeated; RAVO_E_PORT
// check failure; RAVO_E_PACKET other.
int32_t CachedPacketRead(int32_t handle, void *buffer, uint8_t *data, uint8_t statusBit, uint8_t &page,
                         bool *fromDevice = nullptr);

// The packet that page gives on the device itself, through its redirections
// and the page cache but never the job's images; what the job holds for the
// page is left as it is. Repeated while it answers RAVO_E_UNSUPPORTED, four
// calls in all. Length, or the failures of CachedPacketRead.
int32_t DevicePacketRead(int32_t handle, void *buffer, uint8_t *data, uint8_t page);

// Writes the packet of a page (length 0 to 29): into the job image while a
// program job is active, else to the device, keeping the page cache in step.
// RAVO_OK; RAVO_E_PROGRAM length 30 or more, or the transfer or the copy's
// confirmation failed and the write may be repeated; RAVO_E_SESSION;
// RAVO_E_FAMILY; RAVO_E_PACKET other.
int32_t CachedPacketWrite(int32_t handle, void *buffer, const uint8_t *data, uint8_t page, int16_t length);

// Reads a whole data page (or its job image) into data (41 bytes at least).
// Bytes read (32, 40 for memory type 6); RAVO_E_SESSION; RAVO_E_FAMILY;
// RAVO_E_PORT; RAVO_E_UNSUPPORTED transfer failed four times; RAVO_E_PACKET
// other.
int32_t RawPageRead(int32_t handle, void *buffer, uint8_t *data, uint8_t page);

// RavoExtendedReadPage of a data page into out (kPageReadBufferBytes at
// least), repeated while it answers RAVO_E_TRANSFER, four calls in all; its
// last answer.
int32_t DevicePageRead(int32_t handle, void *buffer, uint8_t page, uint8_t *out);

// What the file structure answers for a failed page read: RAVO_E_SESSION
// stays, RAVO_E_NOT_SERVED gives RAVO_E_FAMILY, RAVO_E_CHECK RAVO_E_PORT,
// RAVO_E_TRANSFER RAVO_E_UNSUPPORTED, anything else RAVO_E_PACKET.
int32_t PageReadFailure(int32_t answer);

// CachedPacketRead repeated while it answers RAVO_E_UNSUPPORTED, four calls in all.
int32_t ReadPacketRetrying(int32_t handle, void *buffer, uint8_t *data, uint8_t statusBit, uint8_t &page);

// CachedPacketWrite repeated while it answers RAVO_E_PROGRAM, six calls in all.
int32_t WritePacketRetrying(int32_t handle, void *buffer, const uint8_t *data, uint8_t page, int16_t length);

}  // namespace ravo
