/*
 * Admits callers to a port whose record, session and, on request, setup pass, and fetches the
 * port's current number as plain bytes.
 */
#include "network/port_entry.h"

#include "dispatch/port_records.h"

namespace ravo {

int32_t EnterPort(int32_t handle, void *buffer, PortRecord **record, bool testPortSetup) {
    PortRecord *found = FindPortRecord(handle, buffer);
    if (found == nullptr || RavoValidSession(handle) != 1) return RAVO_E_SESSION;
    if (testPortSetup && RavoPortSetup(handle) != 1) return RAVO_E_PORT;
    *record = found;
    return kDone;
}

int32_t ReadCurrentRom(int32_t handle, void *buffer, uint8_t rom[8]) {
    // The first element must be 0, since DefaultRom would otherwise set the number.
    int16_t elements[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const int32_t result = RavoRom(handle, buffer, elements);
    for (int i = 0; i < 8; ++i) rom[i] = static_cast<uint8_t>(elements[i]);
    return result;
}

}  // namespace ravo
