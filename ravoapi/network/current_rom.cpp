// Reading and setting the port's current registration number.
#include <cstring>

#include "dispatch/driver_table.h"
#include "dispatch/job_area.h"
#include "network/network_defaults.h"
#include "network/port_checks.h"

namespace ravo {

int32_t DefaultRom(int32_t handle, void *buffer, int16_t number[kRomBytes]) {
    PortRecord *record = nullptr;
    const int32_t ready = CheckPort(handle, buffer, &record, false);
    if (ready != RAVO_OK) return ready;
    if (number == nullptr) return RAVO_E_SESSION;
    // A first element of 0 selects reading: the eight stored bytes go out, one per element, and
    // nothing in the port record changes.
    if (number[0] == 0) {
        for (int i = 0; i < kRomBytes; ++i) number[i] = record->currentRom[i];
        return 1;
    }
    if (record->autoOverdrive != 0) DropToNormalSpeed(handle);
    record->listPosition = 0;
    uint8_t rom[kRomBytes];
    // Only the low byte of each element is kept, so 0x0128 is stored as 0x28.
    for (int i = 0; i < kRomBytes; ++i) rom[i] = static_cast<uint8_t>(number[i]);
    JobForDevice(handle, buffer, rom);
    std::memcpy(record->currentRom, rom, kRomBytes);
    return 1;
}

}  // namespace ravo
