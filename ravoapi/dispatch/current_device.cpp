/*
 * Fetches the current device's number and family properties through the API's own calls and
 * reduces their status codes to success or failure.
 */
#include "dispatch/current_device.h"

namespace ravo {

bool ReadCurrentRom(int32_t handle, void *buffer, uint8_t rom[kRomBytes]) {
    int16_t elements[kRomBytes] = {};  // element 0 equal to 0: read
    const bool read = RavoRom(handle, buffer, elements) == RAVO_OK;
    // Copied even when RavoRom failed, so rom is overwritten either way.
    for (int i = 0; i < kRomBytes; ++i) rom[i] = static_cast<uint8_t>(elements[i]);
    return read;
}

bool ReadFamilyProperties(int32_t handle, void *buffer, RavoFamilyProperties &props) {
    return GetFamilySpec(handle, buffer, &props) == RAVO_OK;
}

int32_t ReadCurrentDevice(int32_t handle, void *buffer, CurrentDevice &device) {
    if (!ReadFamilyProperties(handle, buffer, device.family)) return RAVO_E_NOT_SERVED;
    // On this failure device.family is already filled.
    if (!ReadCurrentRom(handle, buffer, device.rom)) return RAVO_E_NOT_SERVED;
    return RAVO_OK;
}

}  // namespace ravo
