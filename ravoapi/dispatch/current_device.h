// The port's current device as every layer reads it: its registration
// number, through the exported RavoRom, and its family properties, through
// GetFamilySpec.
#pragma once

#include <cstdint>

#include "ravoapi.h"
#include "trel/commands.h"

namespace ravo {

// Reads the current number into rom (zeros for elements RavoRom left
// alone); true when RavoRom answered RAVO_OK.
bool ReadCurrentRom(int32_t handle, void *buffer, uint8_t rom[kRomBytes]);

// Fills props; true when GetFamilySpec answered RAVO_OK.
bool ReadFamilyProperties(int32_t handle, void *buffer, RavoFamilyProperties &props);

struct CurrentDevice {
    RavoFamilyProperties family{};
    uint8_t rom[kRomBytes] = {};
};

// The family properties, then the number: RAVO_OK, or RAVO_E_NOT_SERVED when
// either cannot be read.
int32_t ReadCurrentDevice(int32_t handle, void *buffer, CurrentDevice &device);

}  // namespace ravo
