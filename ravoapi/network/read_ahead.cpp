#include "network/read_ahead.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "dispatch/bus_traffic.h"
#include "ravo_driver.h"

namespace ravo {
namespace {

constexpr int kFirstReach = 2;
constexpr int kNoPort = -1;

// One store per port number; the handle of another port type with the same
// number finds that it is not its own.
struct ReadAheadStore {
    int port = kNoPort;  // the handle's low byte
    uint8_t rom[kRomBytes] = {};
    uint32_t traffic = 0;  // the port's bus traffic right after the block
    int firstPage = 0;     // the first page held
    int pages = 0;         // pages held
    int nextPage = 0;      // the page the device's output is at
    int pageBytes = 0;
    int reach = kFirstReach;
    uint8_t bytes[RAVO_MAX_BLOCK_LENGTH] = {};

    bool holds(int page) const { return page >= firstPage && page < firstPage + pages; }
    bool allTaken() const { return nextPage == firstPage + pages; }
};

constexpr int kStores = 16;
std::mutex storeLock;
ReadAheadStore stores[kStores];
std::atomic<bool> enabled{true};

ReadAheadStore &StoreOf(int32_t handle) { return stores[RavoHandlePort(handle)]; }

bool Mine(const ReadAheadStore &store, int32_t handle) { return store.port == RavoHandlePortKey(handle); }

// Nothing has crossed the port since the block, and the same device is asked.
bool StillStreaming(const ReadAheadStore &store, int32_t handle, const uint8_t rom[kRomBytes]) {
    return store.traffic == BusTrafficOf(handle) && std::memcmp(store.rom, rom, kRomBytes) == 0;
}

}  // namespace

bool OutputElsewhere(int32_t handle, const uint8_t rom[kRomBytes], int page) {
    if (!enabled.load()) return false;
    const std::lock_guard<std::mutex> hold(storeLock);
    const ReadAheadStore &store = StoreOf(handle);
    if (!Mine(store, handle) || store.allTaken()) return false;
    return !StillStreaming(store, handle, rom) || page != store.nextPage;
}

bool TakeReadAhead(int32_t handle, const uint8_t rom[kRomBytes], int page, int pageBytes, uint8_t *bytes) {
    if (!enabled.load()) return false;
    const std::lock_guard<std::mutex> hold(storeLock);
    ReadAheadStore &store = StoreOf(handle);
    if (!Mine(store, handle) || !store.holds(page) || page != store.nextPage || pageBytes != store.pageBytes ||
        !StillStreaming(store, handle, rom))
        return false;
    std::memcpy(bytes, store.bytes + (page - store.firstPage) * pageBytes, static_cast<size_t>(pageBytes));
    store.nextPage = page + 1;
    return true;
}

int PagesToReadAhead(int32_t handle, int page, int expected, int maxPage, int pageBytes) {
    if (!enabled.load() || pageBytes <= 0) return 0;
    const std::lock_guard<std::mutex> hold(storeLock);
    ReadAheadStore &store = StoreOf(handle);
    if (!Mine(store, handle)) store = ReadAheadStore{RavoHandlePortKey(handle)};
    const int most = RAVO_MAX_BLOCK_LENGTH / pageBytes - 1;
    // All that was read ahead was wanted, and now the page after it.
    if (store.pages > 0 && store.allTaken() && page == store.nextPage && store.traffic == BusTrafficOf(handle))
        store.reach = store.reach * 2 < most ? store.reach * 2 : most;
    int ahead = store.reach;
    if (ahead > expected - 1) ahead = expected - 1;
    if (ahead > maxPage - page) ahead = maxPage - page;
    if (ahead > most) ahead = most;
    return ahead > 0 ? ahead : 0;
}

void KeepReadAhead(int32_t handle, const uint8_t rom[kRomBytes], int firstPage, int pages, int pageBytes,
                   const uint8_t *bytes) {
    if (!enabled.load()) return;
    const std::lock_guard<std::mutex> hold(storeLock);
    ReadAheadStore &store = StoreOf(handle);
    if (!Mine(store, handle)) store = ReadAheadStore{RavoHandlePortKey(handle)};
    const int held = pages > 1 && (pages - 1) * pageBytes <= RAVO_MAX_BLOCK_LENGTH ? pages - 1 : 0;
    std::memcpy(store.rom, rom, kRomBytes);
    store.traffic = BusTrafficOf(handle);
    store.firstPage = firstPage + 1;
    store.pages = held;
    store.nextPage = firstPage + 1;
    store.pageBytes = pageBytes;
    std::memcpy(store.bytes, bytes + pageBytes, static_cast<size_t>(held * pageBytes));
}

void RestartReadAhead(int32_t handle) {
    if (!enabled.load()) return;
    const std::lock_guard<std::mutex> hold(storeLock);
    StoreOf(handle) = ReadAheadStore{RavoHandlePortKey(handle)};
}

void SetReadAheadForTests(bool on) { enabled.store(on); }

}  // namespace ravo
