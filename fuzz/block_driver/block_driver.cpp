// A driver module for fuzzing the network layer's packet and page reads: it
// carries out no bus timing, every reset finds a device, and every read slot
// answers with the next byte of the fuzz input.
#include <cstring>
#include <vector>

#include "block_control.h"
#include "ravo_driver.h"

#define BLOCK_DRIVER_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kInvalidSession = -200;

std::vector<uint8_t> answers;
size_t nextAnswer = 0;
int32_t session = 0;

uint8_t NextAnswer() { return nextAnswer < answers.size() ? answers[nextAnswer++] : 0xFF; }

// A device can only pull the line low in slots that the host leaves high.
uint8_t Exchange(uint8_t sent) { return sent == 0xFF ? NextAnswer() : sent; }

bool Usable(int32_t handle) { return handle == session && session != 0; }

}  // namespace

BLOCK_DRIVER_API void FuzzBlockAnswers(const uint8_t *bytes, size_t size) {
    answers.assign(bytes, bytes + size);
    nextAnswer = 0;
}

BLOCK_DRIVER_API int32_t RavoExtendedStartSession(int16_t port, int16_t portType, void *) {
    session = 0x100 | ((portType & 0x0F) << 4) | (port & 0x0F);
    return session;
}
BLOCK_DRIVER_API int32_t RavoEndSession(int32_t handle) {
    if (!Usable(handle)) return 0;
    session = 0;
    return 1;
}
BLOCK_DRIVER_API int32_t RavoValidSession(int32_t handle) { return Usable(handle) ? 1 : 0; }
BLOCK_DRIVER_API int32_t RavoSetup(int32_t handle) { return Usable(handle) ? 1 : kInvalidSession; }
BLOCK_DRIVER_API int32_t RavoClose(int32_t handle) { return Usable(handle) ? 1 : kInvalidSession; }
BLOCK_DRIVER_API int32_t RavoPortSetup(int32_t) { return 1; }
BLOCK_DRIVER_API int32_t RavoGetVersion(char *text) {
    std::strcpy(text, "fuzz block driver");
    return 1;
}
BLOCK_DRIVER_API int32_t RavoTouchReset(int32_t handle) { return Usable(handle) ? 1 : kInvalidSession; }
BLOCK_DRIVER_API int32_t RavoTouchBit(int32_t handle, int16_t bit) {
    if (!Usable(handle)) return kInvalidSession;
    return bit == 1 ? (NextAnswer() & 1) : 0;
}
BLOCK_DRIVER_API int32_t RavoTouchByte(int32_t handle, int16_t byte) {
    if (!Usable(handle)) return kInvalidSession;
    return Exchange(static_cast<uint8_t>(byte));
}
BLOCK_DRIVER_API int32_t RavoBlockStream(int32_t handle, uint8_t *block, int16_t length) {
    if (!Usable(handle)) return kInvalidSession;
    for (int i = 0; i < length; ++i) block[i] = Exchange(block[i]);
    return length;
}
BLOCK_DRIVER_API int32_t RavoTrelCom(int32_t handle, int16_t operation, int16_t speed) {
    if (!Usable(handle)) return kInvalidSession;
    if (operation == 1) return 0;
    return speed == 0 || speed == 1 ? speed : -3;
}
BLOCK_DRIVER_API int32_t RavoTrelLevel(int32_t handle, int16_t operation, int16_t level, int16_t primed) {
    if (!Usable(handle)) return kInvalidSession;
    if (operation != 0) return 0;
    // A level primed for after the next bit or byte answers the level now in force.
    if (primed < 0 || primed > 2 || (level != 0 && level != 1)) return -3;
    return primed == 0 ? level : 0;
}
BLOCK_DRIVER_API int32_t RavoProgramPulse(int32_t handle) { return Usable(handle) ? 1 : kInvalidSession; }
