/*
 * Settles whether the block carries its own reset and match command or follows a selection
 * RavoAccess has just made, which also fixes the driver call send() uses.
 */
#include "network/transfer_block.h"
#include "ravo_driver.h"

namespace ravo {

int32_t SelectionPrefix(int32_t handle, void *buffer, uint8_t autoOverdrive, uint8_t overdriveCapable,
                        const uint8_t rom[kRomBytes], TransferBlock &block) {
    if (autoOverdrive != 0 && RavoTrelCom(handle, RAVO_BUS_READ, RAVO_SPEED_NORMAL) == RAVO_SPEED_NORMAL &&
        overdriveCapable != 0) {
        if (RavoAccess(handle, buffer) != 1) return RAVO_E_TRANSFER;
        block.startContinued();
        return 1;
    }
    block.startSelected(rom);
    return 1;
}

}  // namespace ravo
