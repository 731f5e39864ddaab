// The checks every program-job operation starts with.
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"

namespace ravo {

// A port record and a valid session with a buffer header (else -200), then
// the job area (else -13). 1 with job set.
int32_t EnterJobOperation(int32_t handle, void *buffer, JobArea *&job);

}  // namespace ravo
