#include "dispatch/bus_traffic.h"

#include <atomic>

namespace ravo {
namespace {

constexpr int kPortKeys = 256;  // a handle's low byte: port type and number

std::atomic<uint32_t> traffic[kPortKeys];

}  // namespace

bool TouchesBus(RavoEntryIndex entry) {
    switch (entry) {
        case RAVO_ENTRY_PORT_SETUP:
        case RAVO_ENTRY_VALID_SESSION:
        case RAVO_ENTRY_GET_VERSION:
        case RAVO_ENTRY_GET_ADAPTER_SPEC:
        case RAVO_ENTRY_LINE:
        case RAVO_ENTRY_ROM:
        case RAVO_ENTRY_READ_PACKET:
            return false;
        default:
            return true;
    }
}

void NoteBusTraffic(int32_t handle) { traffic[RavoHandlePortKey(handle)].fetch_add(1, std::memory_order_relaxed); }

uint32_t BusTrafficOf(int32_t handle) { return traffic[RavoHandlePortKey(handle)].load(std::memory_order_relaxed); }

}  // namespace ravo
