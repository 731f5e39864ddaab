// The process-wide page cache: 71 slots on hash chains, entries valid for
// 8 seconds after their last store. One lock serialises every operation, as
// the library may be entered by several threads with different buffers.
#include "filestruct/page_cache.h"

#include <cstring>
#include <mutex>

#include "dispatch/page_format.h"
#include "platform/tick.h"

namespace ravo {
namespace {

constexpr int kSlots = 71;  // also the number of hash values
constexpr uint8_t kNone = 0xFF;
constexpr uint32_t kLifetimeMs = 8000;

struct CacheEntry {
    uint8_t rom[kRomBytes];
    uint32_t expiry;
    uint8_t next;
    uint8_t prev;
    uint8_t bucket;
    uint8_t page;
    uint8_t flags;
    uint8_t data[kMaxPagePacketLength];
};

struct PageCache {
    uint8_t bucketHeads[kSlots];
    uint8_t slotOwners[kSlots];
    CacheEntry entries[kSlots];
    uint8_t roundRobin;
    uint8_t initialised;
};

PageCache cache;
std::mutex cacheLock;

// Tick values compare by signed difference, so the counter's wrap is harmless.
bool IsLater(uint32_t tick, uint32_t than) { return static_cast<int32_t>(tick - than) > 0; }
bool HasExpired(const CacheEntry &entry, uint32_t now) { return IsLater(now, entry.expiry); }

// The shifted fields overlap and are combined by OR, not added.
uint8_t CacheHash(const uint8_t rom[kRomBytes], uint8_t page) {
    const uint32_t key = (uint32_t{rom[1]} << 12) | (uint32_t{rom[2]} << 8) | (uint32_t{rom[7]} << 4) | page;
    return static_cast<uint8_t>(key % kSlots);
}

void ResetTable() {
    for (int i = 0; i < kSlots; ++i) {
        cache.bucketHeads[i] = kNone;
        cache.slotOwners[i] = kNone;
        cache.entries[i].next = kNone;
        cache.entries[i].prev = kNone;
        cache.entries[i].bucket = kNone;
    }
}

bool IsFree(uint8_t slot) { return cache.slotOwners[slot] == kNone; }

// A slot number that names no used slot changes nothing.
uint8_t RemoveSlot(uint8_t slot) {
    if (slot >= kSlots || IsFree(slot)) return kNone;
    CacheEntry &entry = cache.entries[slot];
    if (cache.bucketHeads[entry.bucket] == slot) {
        cache.bucketHeads[entry.bucket] = entry.next;
    } else {
        cache.entries[entry.prev].next = entry.next;
        if (entry.next != kNone) cache.entries[entry.next].prev = entry.prev;
    }
    cache.slotOwners[slot] = kNone;
    return kNone;
}

bool Matches(const CacheEntry &entry, const uint8_t rom[kRomBytes], uint8_t page, uint8_t statusBit) {
    return entry.page == page && (entry.flags & kStatusMemoryPage) == statusBit &&
           std::memcmp(entry.rom, rom, sizeof entry.rom) == 0;
}

// A fetch ends at the first expired entry of the chain, freeing it, even when
// the wanted entry stands further on.
uint8_t FindSlot(const uint8_t rom[kRomBytes], uint8_t page, uint8_t statusBit, CacheMode mode) {
    if (cache.initialised == 0) {
        ResetTable();
        cache.initialised = 1;
    }
    uint8_t slot = cache.bucketHeads[CacheHash(rom, page)];
    if (slot == kNone) return kCacheMiss;
    const uint32_t now = platform::TickCount();
    for (; slot != kNone; slot = cache.entries[slot].next) {
        const CacheEntry &entry = cache.entries[slot];
        if (mode == CacheMode::Fetch && HasExpired(entry, now)) return RemoveSlot(slot);
        if (Matches(entry, rom, page, statusBit)) return slot;
    }
    return kCacheMiss;
}

// Frees a slot for reuse and returns it.
uint8_t Reclaim(uint8_t slot) {
    RemoveSlot(slot);
    return slot;
}

// A free or expired slot, the round-robin one first; else the oldest entry.
uint8_t ReclaimSlot(uint8_t preferred) {
    if (IsFree(preferred)) return preferred;
    const uint32_t now = platform::TickCount();
    if (HasExpired(cache.entries[preferred], now)) return Reclaim(preferred);
    uint8_t oldest = preferred;
    uint32_t oldestExpiry = cache.entries[preferred].expiry;
    for (uint8_t slot = 0; slot < kSlots; ++slot) {
        if (IsFree(slot)) return slot;
        if (HasExpired(cache.entries[slot], now)) return Reclaim(slot);
        if (IsLater(oldestExpiry, cache.entries[slot].expiry)) {
            oldest = slot;
            oldestExpiry = cache.entries[slot].expiry;
        }
    }
    return Reclaim(oldest);
}

uint8_t AllocateSlot(uint8_t hash) {
    const uint8_t position = cache.roundRobin;
    const uint8_t slot = ReclaimSlot(position);
    cache.roundRobin = static_cast<uint8_t>(position == kSlots - 1 ? 0 : position + 1);
    cache.slotOwners[slot] = hash;
    return slot;
}

// New entries go to the front of their chain.
uint8_t InsertEntry(const uint8_t rom[kRomBytes], uint8_t page) {
    const uint8_t hash = CacheHash(rom, page);
    const uint8_t slot = AllocateSlot(hash);
    CacheEntry &entry = cache.entries[slot];
    const uint8_t oldHead = cache.bucketHeads[hash];
    entry.next = oldHead;
    if (oldHead != kNone) cache.entries[oldHead].prev = slot;
    cache.bucketHeads[hash] = slot;
    entry.bucket = hash;
    entry.page = page;
    std::memcpy(entry.rom, rom, sizeof entry.rom);
    return slot;
}

}  // namespace

void CacheReset() {
    const std::lock_guard<std::mutex> hold(cacheLock);
    ResetTable();
}

uint8_t CacheLookup(const uint8_t rom[kRomBytes], uint8_t page, uint8_t statusBit, CacheMode mode, uint8_t *dataOut,
                    uint8_t *flagsOut) {
    const std::lock_guard<std::mutex> hold(cacheLock);
    const uint8_t slot = FindSlot(rom, page, statusBit, mode);
    if (slot == kCacheMiss || mode == CacheMode::Probe) return slot;
    const CacheEntry &entry = cache.entries[slot];
    const uint8_t length = entry.flags & kCacheLengthMask;
    if (length > kMaxPagePacketLength) return kCacheMiss;
    *flagsOut = entry.flags;
    if (length > 0) std::memcpy(dataOut, entry.data, length);
    return slot;
}

// A found entry keeps its place in its chain; lengths 30 and 31 store no data.
uint8_t CacheStore(const uint8_t rom[kRomBytes], uint8_t page, const uint8_t *data, uint8_t flags) {
    const std::lock_guard<std::mutex> hold(cacheLock);
    uint8_t slot = FindSlot(rom, page, flags & kStatusMemoryPage, CacheMode::Probe);
    if (slot == kCacheMiss) slot = InsertEntry(rom, page);
    CacheEntry &entry = cache.entries[slot];
    entry.flags = flags;
    const uint8_t length = flags & kCacheLengthMask;
    if (length > 0 && length <= kMaxPagePacketLength) std::memcpy(entry.data, data, length);
    entry.expiry = platform::TickCount() + kLifetimeMs;
    return slot;
}

uint8_t CacheRemove(uint8_t slot) {
    const std::lock_guard<std::mutex> hold(cacheLock);
    return RemoveSlot(slot);
}

void CacheDropEntry(const uint8_t rom[kRomBytes], uint8_t page, uint8_t statusBit) {
    const std::lock_guard<std::mutex> hold(cacheLock);
    const uint8_t slot = FindSlot(rom, page, statusBit, CacheMode::Probe);
    if (slot != kCacheMiss) RemoveSlot(slot);
}

}  // namespace ravo
