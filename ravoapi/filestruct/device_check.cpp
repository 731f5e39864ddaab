#include "filestruct/device_check.h"

#include "dispatch/job_area.h"
#include "dispatch/port_records.h"
#include "filestruct/device_identity.h"

namespace ravo {

int32_t CheckDevice(int32_t handle, void *buffer, int16_t mode, RavoFamilyProperties *properties) {
    StateBuffer *header = BufferHeaderOf(handle, buffer);
    if (FindPortRecord(handle, buffer) == nullptr || header == nullptr) return RAVO_E_SESSION;
    if (RavoPortSetup(handle) != 1) return RAVO_E_PACKET;
    RavoFamilyProperties own{};
    RavoFamilyProperties &family = properties != nullptr ? *properties : own;
    if (GetFamilySpec(handle, buffer, &family) != 1) return RAVO_E_FAMILY;
    int16_t number[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (RavoRom(handle, buffer, number) != 1) return RAVO_E_FAMILY;
    uint8_t rom[8];
    for (int i = 0; i < 8; ++i) rom[i] = static_cast<uint8_t>(number[i]);

    const uint8_t type = family.memoryType;
    // A program job is for an EPROM device; a write to one is admitted only
    // into the job for this very device.
    if (!IsEpromMemory(type)) EndJob(handle, buffer);
    if (mode == kCheckRead) return type != kNoMemory ? 1 : RAVO_E_FAMILY;
    if (IsWritableMemory(type)) return 1;
    if (IsEpromMemory(type)) return JobForDevice(handle, buffer, rom) != nullptr ? 1 : RAVO_E_NO_JOB;
    return RAVO_E_FAMILY;
}

}  // namespace ravo
