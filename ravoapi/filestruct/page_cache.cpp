// The process-wide page cache: 71 slots on hash chains, entries valid for
// 8 seconds after their last store and only for the session that stored
// them. One lock serialises every operation, as the library may be entered
// by several threads with different buffers.
#include "filestruct/page_cache.h"

#include <cstring>
#include <mutex>

#include "platform/tick.h"

namespace ravo {
namespace {

constexpr int kSlots = 71;  // also the number of hash values
constexpr uint8_t kNone = 0xFF;
constexpr uint8_t kMaxDataLength = 29;
constexpr uint32_t kLifetimeMs = 8000;
constexpr int kPorts = 256;  // port type and port number, the low byte of a session handle

struct CacheEntry {
    uint8_t rom[8];
    uint32_t expiry;
    uint8_t port;    // port of the session that stored the entry
    uint32_t stamp;  // that session's stamp
    uint8_t next;
    uint8_t prev;
    uint8_t bucket;
    uint8_t page;
    uint8_t flags;
    uint8_t data[kMaxDataLength];
};

struct PageCache {
    uint8_t bucketHeads[kSlots];
    uint8_t slotOwners[kSlots];
    CacheEntry entries[kSlots];
    uint8_t roundRobin;
    uint8_t initialised;
    uint32_t portStamps[kPorts];  // stamp of each port's current session; 0 before the first
    uint32_t lastStamp;
};

PageCache cache;
std::mutex cacheLock;

// Tick values compare by signed difference, so the counter's wrap is harmless.
bool IsLater(uint32_t tick, uint32_t than) { return static_cast<int32_t>(tick - than) > 0; }
bool HasExpired(const CacheEntry &entry, uint32_t now) { return IsLater(now, entry.expiry); }

// The shifted fields overlap and are combined by OR, not added.
uint8_t CacheHash(const uint8_t rom[8], uint8_t page) {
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

void EnsureInitialised() {
    if (cache.initialised == 0) {
        ResetTable();
        cache.initialised = 1;
    }
}

bool IsFree(uint8_t slot) { return cache.slotOwners[slot] == kNone; }

uint8_t PortOf(int32_t session) { return static_cast<uint8_t>(session & 0xFF); }

bool StoredInThisSession(const CacheEntry &entry, int32_t session) {
    const uint8_t port = PortOf(session);
    return entry.port == port && entry.stamp == cache.portStamps[port];
}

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

bool Matches(const CacheEntry &entry, const uint8_t rom[8], uint8_t page, uint8_t statusBit) {
    return entry.page == page && (entry.flags & kCacheStatusPage) == statusBit &&
           std::memcmp(entry.rom, rom, sizeof entry.rom) == 0;
}

// A fetch ends at the first expired entry of the chain, freeing it, even when
// the wanted entry stands further on.
uint8_t FindSlot(const uint8_t rom[8], uint8_t page, uint8_t statusBit, CacheMode mode) {
    EnsureInitialised();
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
uint8_t InsertEntry(const uint8_t rom[8], uint8_t page) {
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

void CacheBeginSession(int32_t session) {
    const std::lock_guard<std::mutex> hold(cacheLock);
    EnsureInitialised();
    const uint8_t port = PortOf(session);
    for (uint8_t slot = 0; slot < kSlots; ++slot) {
        if (!IsFree(slot) && cache.entries[slot].port == port) RemoveSlot(slot);
    }
    cache.portStamps[port] = ++cache.lastStamp;
}

uint8_t CacheLookup(int32_t session, const uint8_t rom[8], uint8_t page, uint8_t statusBit, CacheMode mode,
                    uint8_t *dataOut, uint8_t *flagsOut) {
    const std::lock_guard<std::mutex> hold(cacheLock);
    const uint8_t slot = FindSlot(rom, page, statusBit, mode);
    if (slot == kCacheMiss || mode == CacheMode::Probe) return slot;
    const CacheEntry &entry = cache.entries[slot];
    if (!StoredInThisSession(entry, session)) return RemoveSlot(slot);
    const uint8_t length = entry.flags & kCacheLengthMask;
    if (length > kMaxDataLength) return kCacheMiss;
    *flagsOut = entry.flags;
    if (length > 0) std::memcpy(dataOut, entry.data, length);
    return slot;
}

// A found entry keeps its place in its chain; lengths 30 and 31 store no data.
uint8_t CacheStore(int32_t session, const uint8_t rom[8], uint8_t page, const uint8_t *data, uint8_t flags) {
    const std::lock_guard<std::mutex> hold(cacheLock);
    uint8_t slot = FindSlot(rom, page, flags & kCacheStatusPage, CacheMode::Probe);
    if (slot == kCacheMiss) slot = InsertEntry(rom, page);
    CacheEntry &entry = cache.entries[slot];
    entry.port = PortOf(session);
    entry.stamp = cache.portStamps[entry.port];
    entry.flags = flags;
    const uint8_t length = flags & kCacheLengthMask;
    if (length > 0 && length <= kMaxDataLength) std::memcpy(entry.data, data, length);
    entry.expiry = platform::TickCount() + kLifetimeMs;
    return slot;
}

uint8_t CacheRemove(uint8_t slot) {
    const std::lock_guard<std::mutex> hold(cacheLock);
    return RemoveSlot(slot);
}

void CacheDropEntry(const uint8_t rom[8], uint8_t page, uint8_t statusBit) {
    const std::lock_guard<std::mutex> hold(cacheLock);
    const uint8_t slot = FindSlot(rom, page, statusBit, CacheMode::Probe);
    if (slot != kCacheMiss) RemoveSlot(slot);
}

}  // namespace ravo
