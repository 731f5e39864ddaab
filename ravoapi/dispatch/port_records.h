// Binding of ports to the port records of the caller's state buffer.
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"

namespace ravo {

// The record bound to the handle's (port type, port number), binding a free
// slot when the port has none; initialises the buffer when its magic is
// missing. Null when all sixteen slots belong to other ports, or for a null
// buffer.
PortRecord *FindPortRecord(int32_t handle, void *buffer);

// The buffer's header (null for a null buffer); neither tests nor initialises it.
StateBuffer *BufferHeaderOf(int32_t handle, void *buffer);

// The job area at buffer offset 2500 (null for a null buffer).
JobArea *JobAreaOf(int32_t handle, void *buffer);

}  // namespace ravo
