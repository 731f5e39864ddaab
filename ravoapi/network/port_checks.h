// The port checks every network entry makes before it touches the bus.
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"
#include "ravoapi.h"

namespace ravo {

// The port record of a usable port: no record or an invalid session gives
// RAVO_E_SESSION, a port that is not set up RAVO_E_PORT (when asked to test
// it); else RAVO_OK with *record set.
int32_t CheckPort(int32_t handle, void *buffer, PortRecord **record, bool testPortSetup = true);

// True when the port's driver binds a search step (the fast serial driver).
// The default search walks through it, and the fuller exchanges of the
// network layer (the search's shortcuts, the packet read's read-ahead) are
// kept to such ports: the serial driver's get the exchanges of its design.
bool HasSearchStep(int32_t handle);

// True when the port's driver carries a whole pass's search steps in one
// exchange of its own (the active adapter's search accelerator), so that the
// known start of a pass is better left to it than sent as a block.
bool StepsRideOnOnePass(int32_t handle);

}  // namespace ravo
