// May the current device of a port be read, or written, in this way? Used
// by the network layer's memory entries, the file structure and the jobs.
#pragma once

#include <cstdint>

#include "ravoapi.h"

namespace ravo {

constexpr int16_t kCheckWrite = 0;
constexpr int16_t kCheckRead = 1;

// RAVO_OK when allowed (properties filled); otherwise RAVO_E_SESSION (no port
// record or buffer), RAVO_E_PACKET (port not set up), RAVO_E_FAMILY (family or
// number unreadable, or no such access for the memory type) or RAVO_E_NO_JOB
// (an EPROM write without a program job for the device). A current device
// that is not EPROM, or another EPROM device than the job's when writing,
// ends the program job.
int32_t CheckDevice(int32_t handle, void *buffer, int16_t mode, RavoFamilyProperties *properties);

}  // namespace ravo
