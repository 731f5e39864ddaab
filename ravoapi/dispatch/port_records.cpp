// Binding of ports to the port records of the caller's state buffer.
#include "dispatch/port_records.h"

#include <cstring>

#include "ravo_driver.h"

namespace ravo {
namespace {

// Clears header and records and frees every slot; the job area stays as it is.
void InitialiseBuffer(StateBuffer &state) {
    std::memset(&state, 0, sizeof state);
    for (PortSlot &slot : state.slots) slot = PortSlot{kFreeSlot, kFreeSlot};
    Store16(state.stateMagic, kStateMagic);
}

}  // namespace

PortRecord *FindPortRecord(int32_t handle, void *buffer) {
    if (buffer == nullptr) return nullptr;
    auto &state = *static_cast<StateBuffer *>(buffer);
    if (Load16(state.stateMagic) != kStateMagic) InitialiseBuffer(state);

    const auto portType = static_cast<uint8_t>(RavoHandlePortType(handle));
    const auto portNumber = static_cast<uint8_t>(RavoHandlePort(handle));
    for (int i = 0; i < kPortSlots; ++i) {
        const PortSlot &slot = state.slots[i];
        if (slot.portType == portType && slot.portNumber == portNumber) return &state.records[i];
    }
    for (int i = 0; i < kPortSlots; ++i) {
        PortSlot &slot = state.slots[i];
        if (slot.portType == kFreeSlot && slot.portNumber == kFreeSlot) {
            slot.portNumber = portNumber;
            slot.portType = portType;
            return &state.records[i];
        }
    }
    return nullptr;
}

StateBuffer *BufferHeaderOf(int32_t, void *buffer) { return static_cast<StateBuffer *>(buffer); }

JobArea *JobAreaOf(int32_t, void *buffer) {
    if (buffer == nullptr) return nullptr;
    return reinterpret_cast<JobArea *>(static_cast<uint8_t *>(buffer) + kJobAreaOffset);
}

}  // namespace ravo
