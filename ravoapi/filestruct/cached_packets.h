// The three ways the file structure and the program jobs reach a device's
// memory: packets through the program-job image, the page cache and page
// redirection; packet writes into the job image or onto the device; and raw
// page reads. Every file-structure packet is at most 29 bytes (one page).
#pragma once

#include <cstdint>

namespace ravo {

constexpr int kMaxPacketLength = 29;      // one packet per page
constexpr int kRawPageBufferSize = 41;    // extended page read: 40 bytes and one more
constexpr uint8_t kDataPacket = 0x00;     // status bit: packet of a data page
constexpr uint8_t kStatusMemoryPage = 0x80;  // status bit: 8-byte status-memory page

// Reads the packet of page (statusBit 0) or a status-memory page (0x80) into
// data (29 bytes at least). page comes back as the page actually read after
// redirections; fromDevice, when given, tells whether the packet came from
// the device in this call (not from the job image or the cache). Length 0 to
// 29 (8 for a status page); -200; -2 current number unreadable; -3 read
// failed and may be repeated; -1 check failure; -17 other.
int32_t CachedPacketRead(int32_t handle, void *buffer, uint8_t *data, uint8_t statusBit, uint8_t &page,
                         bool *fromDevice = nullptr);

// Writes the packet of a page (length 0 to 29): into the job image while a
// program job is active, else to the device, keeping the page cache in step.
// 1; -11 length 30 or more, or the transfer or the copy's confirmation failed
// and the write may be repeated; -200; -2; -17 other.
int32_t CachedPacketWrite(int32_t handle, void *buffer, const uint8_t *data, uint8_t page, int16_t length);

// Reads a whole data page (or its job image) into data (41 bytes at least).
// Bytes read (32, 40 for memory type 6); -200; -2; -1; -3 transfer failed
// four times; -17 other.
int32_t RawPageRead(int32_t handle, void *buffer, uint8_t *data, uint8_t page);

// CachedPacketRead repeated while it answers -3, four calls in all.
int32_t ReadPacketRetrying(int32_t handle, void *buffer, uint8_t *data, uint8_t statusBit, uint8_t &page);

// CachedPacketWrite repeated while it answers -11, six calls in all.
int32_t WritePacketRetrying(int32_t handle, void *buffer, const uint8_t *data, uint8_t page, int16_t length);

}  // namespace ravo
