#include "dispatch/device_check.h"

#include "dispatch/current_device.h"
#include "dispatch/job_area.h"
#include "dispatch/memory_types.h"
#include "dispatch/port_records.h"

namespace ravo {

int32_t CheckDevice(int32_t handle, void *buffer, int16_t mode, RavoFamilyProperties *properties) {
    if (FindPortRecord(handle, buffer) == nullptr || BufferHeaderOf(handle, buffer) == nullptr) return RAVO_E_SESSION;
    if (RavoPortSetup(handle) != 1) return RAVO_E_PACKET;
    RavoFamilyProperties own{};
    RavoFamilyProperties &family = properties != nullptr ? *properties : own;
    if (!ReadFamilyProperties(handle, buffer, family)) return RAVO_E_FAMILY;
    uint8_t rom[kRomBytes];
    if (!ReadCurrentRom(handle, buffer, rom)) return RAVO_E_FAMILY;

    const uint8_t type = family.memoryType;
    // A program job is for an EPROM device; a write to one is admitted only
    // into the job for this very device.
    if (!IsEpromMemory(type)) EndJob(handle, buffer);
    if (mode == kCheckRead) return type != kNoMemory ? RAVO_OK : RAVO_E_FAMILY;
    if (IsWritableMemory(type)) return RAVO_OK;
    if (IsEpromMemory(type)) return JobForDevice(handle, buffer, rom) != nullptr ? RAVO_OK : RAVO_E_NO_JOB;
    return RAVO_E_FAMILY;
}

}  // namespace ravo
