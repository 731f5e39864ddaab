// The port checks every program-job operation starts with.
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"

namespace ravo {

// A port record and a valid session with a buffer header (else
// RAVO_E_SESSION), then the job area (else RAVO_E_JOB). RAVO_OK with job set.
int32_t CheckJobOperation(int32_t handle, void *buffer, JobArea *&job);

}  // namespace ravo
