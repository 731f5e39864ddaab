// The EPROM device a block is programmed into, and its transfers: selected
// by its number after a reset, as every memory command of the fast serial
// driver is.
#pragma once

#include <cstdint>

#include "dispatch/page_format.h"
#include "trel/commands.h"

namespace ravo::act {

struct EpromDevice {
    uint8_t rom[kRomBytes];
    int memoryType;  // 2, 3 or 4
    int pages;
};

// The current device of the session's port in the caller's state buffer:
// RAVO_OK; RAVO_E_SESSION without a port record; RAVO_E_NOT_SERVED when its
// family is not an EPROM family.
int16_t CurrentEprom(int32_t session, void *state, EpromDevice &device);

// Reads data page `page` with the device's check codes into out: RAVO_OK,
// RAVO_E_CHECK when a check code or an echo is wrong, or a failure of the
// transfer.
int16_t ReadEpromPage(int32_t session, const EpromDevice &device, int page, uint8_t out[kPageBytes]);

// One programming pass of the byte at `address`: the byte and its address
// with the device's check code, the pulse, the byte read back. The read-back
// (0 to 255), RAVO_E_CHECK for a wrong check code or echo, or a failure.
int16_t ProgramEpromPass(int32_t session, const EpromDevice &device, uint16_t address, uint8_t byte);

}  // namespace ravo::act
