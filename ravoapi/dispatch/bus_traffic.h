// A count per port of the forwarded calls that may have moved something on
// the port's bus or changed what its devices are doing: the resets, slots,
// blocks, levels and speeds, and every network entry but the packet read,
// which keeps track of its own (network/read_ahead.h). The reads of the
// port's state (set-up flag, session, current number, driver version and
// line record) do not count. Process-wide, without a lock.
#pragma once

#include <cstdint>

#include "ravo_driver.h"

namespace ravo {

// True for the entries whose calls count as traffic.
bool TouchesBus(RavoEntryIndex entry);

void NoteBusTraffic(int32_t handle);

// The port's count; it only grows (and wraps).
uint32_t BusTrafficOf(int32_t handle);

}  // namespace ravo
