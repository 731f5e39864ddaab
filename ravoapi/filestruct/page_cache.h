// The process-wide page cache: what was last read from or written to each
// page of each device, for 8 seconds. An entry serves only the session that
// stored it: the port (low byte of the session handle) and the session's
// stamp, so that nothing this process read before it let go of a port, or
// read through another port, answers for a device that may have changed
// since. Every operation is serialised by one lock.
#pragma once

#include <cstdint>

#include "trel/commands.h"

namespace ravo {

constexpr uint8_t kCacheMiss = 0xFF;
// The status bit of a key, flags bit 7: the packet of a data page, or an
// 8-byte status-memory page.
constexpr uint8_t kDataPacket = 0x00;
constexpr uint8_t kStatusMemoryPage = 0x80;
constexpr uint8_t kCacheRedirection = 0x40;  // flags bit 6: redirection mark
constexpr uint8_t kCacheLengthMask = 0x1F;

enum class CacheMode { Probe, Fetch };

void CacheReset();

// A session started on the session's port: the pages stored through the
// port are dropped, and what the new session stores gets a new stamp.
void CacheBeginSession(int32_t session);

// Slot number when (rom, page, statusBit) is cached, else kCacheMiss. Fetch
// drops an expired page it meets, and one stored by another session than
// this one, and copies the data out; probe only tells whether the key is
// there, for any session.
uint8_t CacheLookup(int32_t session, const uint8_t rom[kRomBytes], uint8_t page, uint8_t statusBit, CacheMode mode,
                    uint8_t *dataOut, uint8_t *flagsOut);

// Stores data with its flags byte (length in bits 0-4) for this session;
// returns the slot.
uint8_t CacheStore(int32_t session, const uint8_t rom[kRomBytes], uint8_t page, const uint8_t *data, uint8_t flags);

// Probe for a key and remove it when present, under one hold of the lock.
void CacheDrop(const uint8_t rom[kRomBytes], uint8_t page, uint8_t statusBit);

}  // namespace ravo
