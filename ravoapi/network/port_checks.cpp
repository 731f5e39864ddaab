#include "network/port_checks.h"

#include "dispatch/driver_table.h"
#include "dispatch/port_records.h"

namespace ravo {

int32_t CheckPort(int32_t handle, void *buffer, PortRecord **record, bool testPortSetup) {
    PortRecord *found = FindPortRecord(handle, buffer);
    if (found == nullptr || RavoValidSession(handle) != 1) return RAVO_E_SESSION;
    if (testPortSetup && RavoPortSetup(handle) != 1) return RAVO_E_PORT;
    *record = found;
    return RAVO_OK;
}

bool HasSearchStep(int32_t handle) { return BoundEntry(RavoHandlePortType(handle), RAVO_ENTRY_SEARCH) != nullptr; }

bool StepsRideOnOnePass(int32_t handle) { return RavoSearch(handle, RAVO_SEARCH_ASK_ONE_PASS, -1, 0, 0) == 1; }

}  // namespace ravo
