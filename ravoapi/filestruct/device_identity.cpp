/*
 * Wraps RavoRom and GetFamilySpec so that callers get a plain true or false, with the registration
 * number narrowed from 16-bit elements to bytes.
 */
#include "filestruct/device_identity.h"

namespace ravo {

bool FetchCurrentRom(int32_t handle, void *buffer, uint8_t rom[8]) {
    int16_t elements[8] = {0};  // element 0 equal to 0: read
    if (RavoRom(handle, buffer, elements) != 1) return false;
    for (int i = 0; i < 8; ++i) rom[i] = static_cast<uint8_t>(elements[i]);
    return true;
}

bool ReadFamilyProperties(int32_t handle, void *buffer, RavoFamilyProperties &props) {
    return GetFamilySpec(handle, buffer, &props) == 1;
}

}  // namespace ravo
