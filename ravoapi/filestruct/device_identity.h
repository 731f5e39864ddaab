// The current device of a port as the file structure sees it: its
// registration number and its family properties.
#pragma once

#include <cstdint>

#include "dispatch/memory_types.h"
#include "ravoapi.h"

namespace ravo {

// Reads the port's current registration number into rom; true when RavoRom
// answered 1.
bool FetchCurrentRom(int32_t handle, void *buffer, uint8_t rom[8]);

// Fills props with the current device's family properties; true when
// GetFamilySpec answered 1.
bool ReadFamilyProperties(int32_t handle, void *buffer, RavoFamilyProperties &props);

}  // namespace ravo
