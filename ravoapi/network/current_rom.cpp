// Reading and setting the port's current registration number.
#include "dispatch/driver_table.h"
#include "dispatch/port_records.h"
#include "network/network_defaults.h"
#include "network/port_entry.h"

namespace ravo {
namespace {

// A program job belongs to one device: making any other device current ends it.
void EndJobForOtherDevice(int32_t handle, void *buffer, const int16_t number[8]) {
    StateBuffer *header = BufferHeaderOf(handle, buffer);
    if (header == nullptr || header->jobActive != 1) return;
    const JobArea *job = JobAreaOf(handle, buffer);
    for (int i = 0; i < 8; ++i) {
        if (job == nullptr || job->jobRom[i] != static_cast<uint8_t>(number[i])) {
            header->jobActive = 0;
            return;
        }
    }
}

}  // namespace

int32_t DefaultRom(int32_t handle, void *buffer, int16_t number[8]) {
    PortRecord *record = nullptr;
    const int32_t entered = EnterPort(handle, buffer, &record, false);
    if (entered != kDone) return entered;
    if (number == nullptr) return RAVO_E_SESSION;
    if (number[0] == 0) {
        for (int i = 0; i < 8; ++i) number[i] = record->currentRom[i];
        return 1;
    }
    if (record->autoOverdrive != 0) DropToNormalSpeed(handle);
    record->listPosition = 0;
    EndJobForOtherDevice(handle, buffer, number);
    for (int i = 0; i < 8; ++i) record->currentRom[i] = static_cast<uint8_t>(number[i]);
    return 1;
}

}  // namespace ravo
