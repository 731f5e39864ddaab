// The checks every network entry makes before it touches the bus.
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"
#include "ravoapi.h"

namespace ravo {

constexpr int32_t kDone = 1;

// The port record of a usable port: no record or an invalid session gives
// -200, a port that is not set up -1 (when asked to test it); else 1 with
// *record set.
int32_t EnterPort(int32_t handle, void *buffer, PortRecord **record, bool testPortSetup = true);

}  // namespace ravo
