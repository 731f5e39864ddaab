// Block transfers made of single-byte exchanges, for drivers without their own.
#include "network/network_defaults.h"
#include "ravo_driver.h"
#include "ravoapi.h"

namespace ravo {

int32_t DefaultBlockStream(int32_t handle, uint8_t *block, int16_t length) {
    if (length > RAVO_MAX_BLOCK_LENGTH) return RAVO_E_BLOCK;
    if (RavoValidSession(handle) != 1) return RAVO_E_SESSION;
    if (RavoPortSetup(handle) != 1) return RAVO_E_PORT;
    for (int i = 0; i < length; ++i) {
        const int32_t answer = RavoTouchByte(handle, block[i]);
        // A failed exchange is no byte read: report it rather than store it.
        if (answer < 0) return answer;
        block[i] = static_cast<uint8_t>(answer);
    }
    return length;
}

int32_t DefaultBlockIO(int32_t handle, uint8_t *block, int16_t length) {
    if (length > RAVO_MAX_BLOCK_LENGTH) return RAVO_E_BLOCK;
    const int32_t presence = RavoTouchReset(handle);
    if (presence == RAVO_RESET_PORT_DOWN) return RAVO_E_PORT;
    if (presence < 0) return presence;
    if (RavoResetFoundDevice(presence)) return RavoBlockStream(handle, block, length);
    return RAVO_E_CHECK;
}

}  // namespace ravo
