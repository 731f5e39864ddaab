// Forwarding of a call to the entry bound for the handle's port type.
#pragma once

#include <cstdint>

#include "dispatch/bus_traffic.h"
#include "dispatch/driver_table.h"
#include "ravoapi.h"

namespace ravo {

// Failure codes of the forwarding groups when the type has no module or entry.
constexpr int32_t kCoreGroupFailure = RAVO_E_NO_DRIVER;
constexpr int32_t kBusHardwareGroupFailure = RAVO_E_UNSUPPORTED;
constexpr int32_t kTransferGroupFailure = RAVO_E_JOB;

// A pointer argument that the call must read or fill is null: refused with
// this code before any driver or default sees it.
constexpr int32_t kMissingBuffer = RAVO_E_TRANSFER;

// True when a pointer the call needs for `count` items is null.
inline bool Missing(const void *pointer, int count = 1) { return pointer == nullptr && count > 0; }

template <typename Fn>
Fn EntryFor(int32_t handle, RavoEntryIndex entry) {
    return reinterpret_cast<Fn>(BoundEntry(RavoHandlePortType(handle), entry));
}

// Calls the entry with the handle and arguments unchanged and returns its
// result unchanged; the group's failure code when there is no entry.
template <typename Fn, typename... Args>
int32_t Forward(RavoEntryIndex entry, int32_t groupFailure, int32_t handle, Args... args) {
    const Fn fn = EntryFor<Fn>(handle, entry);
    if (fn == nullptr) return groupFailure;
    if (TouchesBus(entry)) NoteBusTraffic(handle);
    return fn(handle, args...);
}

// As Forward, for entries that take the caller's state buffer: a null buffer
// is refused before any driver or default sees it.
template <typename Fn, typename... Args>
int32_t ForwardWithState(RavoEntryIndex entry, int32_t handle, void *state, Args... args) {
    const Fn fn = EntryFor<Fn>(handle, entry);
    if (fn == nullptr) return kCoreGroupFailure;
    if (state == nullptr) return RAVO_E_SESSION;
    if (TouchesBus(entry)) NoteBusTraffic(handle);
    return fn(handle, state, args...);
}

}  // namespace ravo
