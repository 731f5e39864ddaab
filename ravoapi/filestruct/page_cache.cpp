// The process-wide page cache: 71 slots on hash chains, cached pages valid for
// 8 seconds after their last store and only for the session that stored
// them. One lock serialises every operation, as the library may be entered
// by several threads with different buffers.
#include "filestruct/page_cache.h"

#include <cstring>
#include <mutex>

#include "dispatch/page_format.h"
#include "platform/tick.h"
#include "ravo_driver.h"

namespace ravo {
namespace {

constexpr int kSlots = 71;  // also the number of hash values
constexpr uint8_t kNone = 0xFF;
constexpr uint32_t kLifetimeMs = 8000;
constexpr int kPorts = 256;  // port type and port number, the low byte of a session handle

struct CachedPage {
    uint8_t rom[kRomBytes];
    uint32_t expiry;
    uint8_t port;    // port of the session that stored the page
    uint32_t stamp;  // that session's stamp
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
    CachedPage pages[kSlots];
    uint8_t roundRobin;
    uint8_t initialised;
    uint32_t portStamps[kPorts];  // stamp of each port's current session; 0 before the first
    uint32_t lastStamp;
};

PageCache cache;
std::mutex cacheLock;

// Tick values compare by signed difference, so the counter's wrap is harmless.
bool IsLater(uint32_t tick, uint32_t than) { return static_cast<int32_t>(tick - than) > 0; }
bool HasExpired(const CachedPage &cached, uint32_t now) { return IsLater(now, cached.expiry); }

// The shifted fields overlap and are combined by OR, not added.
uint8_t CacheHash(const uint8_t rom[kRomBytes], uint8_t page) {
    const uint32_t key = (uint32_t{rom[1]} << 12) | (uint32_t{rom[2]} << 8) | (uint32_t{rom[7]} << 4) | page;
    return static_cast<uint8_t>(key % kSlots);
}

void ResetTable() {
    for (int i = 0; i < kSlots; ++i) {
        cache.bucketHeads[i] = kNone;
        cache.slotOwners[i] = kNone;
        cache.pages[i].next = kNone;
        cache.pages[i].prev = kNone;
        cache.pages[i].bucket = kNone;
    }
}

void EnsureInitialised() {
    if (cache.initialised == 0) {
        ResetTable();
        cache.initialised = 1;
    }
}

bool IsFree(uint8_t slot) { return cache.slotOwners[slot] == kNone; }

bool StoredInThisSession(const CachedPage &cached, int32_t session) {
    const uint8_t port = static_cast<uint8_t>(RavoHandlePortKey(session));
    return cached.port == port && cached.stamp == cache.portStamps[port];
}

// A slot number that names no used slot changes nothing.
uint8_t RemoveSlot(uint8_t slot) {
    if (slot >= kSlots || IsFree(slot)) return kNone;
    CachedPage &cached = cache.pages[slot];
    if (cache.bucketHeads[cached.bucket] == slot) {
        cache.bucketHeads[cached.bucket] = cached.next;
    } else {
        cache.pages[cached.prev].next = cached.next;
        if (cached.next != kNone) cache.pages[cached.next].prev = cached.prev;
    }
    cache.slotOwners[slot] = kNone;
    return kNone;
}

bool Matches(const CachedPage &cached, const uint8_t rom[kRomBytes], uint8_t page, uint8_t statusBit) {
    return cached.page == page && (cached.flags & kStatusMemoryPage) == statusBit &&
           std::memcmp(cached.rom, rom, sizeof cached.rom) == 0;
}

// A fetch ends at the first expired page of the chain, freeing it, even when
// the wanted page stands further on.
uint8_t FindSlot(const uint8_t rom[kRomBytes], uint8_t page, uint8_t statusBit, CacheMode mode) {
    EnsureInitialised();
    uint8_t slot = cache.bucketHeads[CacheHash(rom, page)];
    if (slot == kNone) return kCacheMiss;
    const uint32_t now = platform::TickCount();
    for (; slot != kNone; slot = cache.pages[slot].next) {
        const CachedPage &cached = cache.pages[slot];
        if (mode == CacheMode::Fetch && HasExpired(cached, now)) return RemoveSlot(slot);
        if (Matches(cached, rom, page, statusBit)) return slot;
    }
    return kCacheMiss;
}

// Frees a slot for reuse and returns it.
uint8_t Reclaim(uint8_t slot) {
    RemoveSlot(slot);
    return slot;
}

// A free or expired slot, the round-robin one first; else the oldest page.
uint8_t ReclaimSlot(uint8_t preferred) {
    if (IsFree(preferred)) return preferred;
    const uint32_t now = platform::TickCount();
    if (HasExpired(cache.pages[preferred], now)) return Reclaim(preferred);
    uint8_t oldest = preferred;
    uint32_t oldestExpiry = cache.pages[preferred].expiry;
    for (uint8_t slot = 0; slot < kSlots; ++slot) {
        if (IsFree(slot)) return slot;
        if (HasExpired(cache.pages[slot], now)) return Reclaim(slot);
        if (IsLater(oldestExpiry, cache.pages[slot].expiry)) {
            oldest = slot;
            oldestExpiry = cache.pages[slot].expiry;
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

// New pages go to the front of their chain.
uint8_t InsertPage(const uint8_t rom[kRomBytes], uint8_t page) {
    const uint8_t hash = CacheHash(rom, page);
    const uint8_t slot = AllocateSlot(hash);
    CachedPage &cached = cache.pages[slot];
    const uint8_t oldHead = cache.bucketHeads[hash];
    cached.next = oldHead;
    if (oldHead != kNone) cache.pages[oldHead].prev = slot;
    cache.bucketHeads[hash] = slot;
    cached.bucket = hash;
    cached.page = page;
    std::memcpy(cached.rom, rom, sizeof cached.rom);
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
    const uint8_t port = static_cast<uint8_t>(RavoHandlePortKey(session));
    for (uint8_t slot = 0; slot < kSlots; ++slot) {
        if (!IsFree(slot) && cache.pages[slot].port == port) RemoveSlot(slot);
    }
    cache.portStamps[port] = ++cache.lastStamp;
}

uint8_t CacheLookup(int32_t session, const uint8_t rom[kRomBytes], uint8_t page, uint8_t statusBit, CacheMode mode,
                    uint8_t *dataOut, uint8_t *flagsOut) {
    const std::lock_guard<std::mutex> hold(cacheLock);
    const uint8_t slot = FindSlot(rom, page, statusBit, mode);
    if (slot == kCacheMiss || mode == CacheMode::Probe) return slot;
    const CachedPage &cached = cache.pages[slot];
    if (!StoredInThisSession(cached, session)) return RemoveSlot(slot);
    const uint8_t length = cached.flags & kCacheLengthMask;
    if (length > kMaxPagePacketLength) return kCacheMiss;
    *flagsOut = cached.flags;
    if (length > 0) std::memcpy(dataOut, cached.data, length);
    return slot;
}

// A found page keeps its place in its chain; lengths 30 and 31 store no data.
uint8_t CacheStore(int32_t session, const uint8_t rom[kRomBytes], uint8_t page, const uint8_t *data, uint8_t flags) {
    const std::lock_guard<std::mutex> hold(cacheLock);
    uint8_t slot = FindSlot(rom, page, flags & kStatusMemoryPage, CacheMode::Probe);
    if (slot == kCacheMiss) slot = InsertPage(rom, page);
    CachedPage &cached = cache.pages[slot];
    cached.port = static_cast<uint8_t>(RavoHandlePortKey(session));
    cached.stamp = cache.portStamps[cached.port];
    cached.flags = flags;
    const uint8_t length = flags & kCacheLengthMask;
    if (length > 0 && length <= kMaxPagePacketLength) std::memcpy(cached.data, data, length);
    cached.expiry = platform::TickCount() + kLifetimeMs;
    return slot;
}

void CacheDrop(const uint8_t rom[kRomBytes], uint8_t page, uint8_t statusBit) {
    const std::lock_guard<std::mutex> hold(cacheLock);
    const uint8_t slot = FindSlot(rom, page, statusBit, CacheMode::Probe);
    if (slot != kCacheMiss) RemoveSlot(slot);
}

}  // namespace ravo
