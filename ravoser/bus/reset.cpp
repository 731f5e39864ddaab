// Reset and presence detection, by a slow character or by a break.
#include "ravoser/bus/bus_state.h"
#include "ravoser/bus/driver.h"
#include "ravoser/port/com_port.h"

namespace ravo::ser {
namespace {

// At 9600 baud the start bit and four 0 bits make the reset pulse; the four
// 1 bits that follow sample the presence pulse.
constexpr uint8_t kResetCharacter = 0xF0;
constexpr uint8_t kPresenceSampleBit = 0x10;
constexpr int16_t kResetWriteTimeoutMs = 55;
constexpr uint32_t kBaudResetMinimumMs = 5;
constexpr uint32_t kBreakListenMs = 6;
constexpr int16_t kResetBreakMs = 1;

int16_t ClassifyResetEcho(uint8_t echo) {
    if (echo == kResetCharacter) return RAVO_RESET_NO_DEVICE;
    if ((echo & kPresenceSampleBit) != 0) return RAVO_RESET_NO_ECHO;
    return RAVO_RESET_PRESENCE;
}

}  // namespace

int16_t ResetByBaud(int32_t session) {
    const int16_t start = CheckPortForBus(session);
    if (start != 0) return start;
    const int port = PortOfSession(session);
    ComSetSpeed(port, kResetBaud);
    ComPurge(port);
    int16_t result = RAVO_E_SLOT;
    WaitMark mark{};
    if (ComWrite(port, kResetWriteTimeoutMs, 1, &kResetCharacter) == 1) {
        mark = TickMark();
        uint8_t echo = 0;
        int16_t waiting = 0;
        if (ComRead(port, 0, 1, &echo, &waiting) == 1) result = ClassifyResetEcho(echo);
    }
    // Back to the slot rate whatever the reset gave.
    ComSetSpeed(port, kSlotBaud);
    if (result < 0) return RAVO_RESET_NO_ECHO;
    // The devices need the time after the pulse; nothing bounds it from
    // above, so the thread sleeps through it.
    WaitElapsed(mark, kBaudResetMinimumMs);
    return result;
}

int16_t ResetByBreak(int32_t session) {
    const int16_t start = CheckPortForBus(session);
    if (start != 0) return start;
    const int port = PortOfSession(session);
    ComPurge(port);
    ComBreakSignal(port, kResetBreakMs);
    const WaitMark mark = TickMark();
    // The break itself comes back as one character; a presence pulse after
    // it makes another.
    uint8_t character = 0;
    int16_t waiting = 0;
    int characters = ComRead(port, 0, 1, &character, &waiting);
    // Listen at least once, so a thread held up past the window still counts
    // a presence character that has arrived.
    do {
        int16_t queued = 0;
        ComRead(port, 1, 0, nullptr, &queued);
        if (queued > 0) characters += ComRead(port, 1, 1, &character, &waiting);
    } while (!TickElapsed(mark, kBreakListenMs));
    if (characters == 0) return RAVO_RESET_NO_ECHO;
    return characters == 1 ? RAVO_RESET_NO_DEVICE : RAVO_RESET_PRESENCE;
}

int16_t TouchReset(int32_t session) {
    if (Settings().resetMethod == kResetByBreak) return ResetByBreak(session);
    int16_t result = ResetByBaud(session);
    if (result != RAVO_RESET_NO_ECHO) return result;
    if (AdapterEchoCheck(session) != 1) return RAVO_RESET_NO_ECHO;
    result = ResetByBaud(session);
    return result == RAVO_RESET_NO_ECHO ? RAVO_RESET_PRESENCE_RETRIED : result;
}

}  // namespace ravo::ser
