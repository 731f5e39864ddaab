// Serial port access for the bus primitives: one open port per port number
// (0 to 15), byte transfers with time-outs, timed line signals and a
// millisecond tick mark. Nothing here knows about the bus.
#pragma once

#include <cstdint>

#include "platform/serial/serial_backend.h"

namespace ravo::ser {

constexpr int32_t kSlotBaud = 115200;
constexpr int32_t kResetBaud = 9600;

// Opens the port (or only sets the speed when it is open already); 1 on
// success, 0 when it cannot be opened or refuses the speed (then it is closed).
int16_t ComOpen(int port, int32_t baud);
int16_t ComSetSpeed(int port, int32_t baud);
int16_t ComClose(int port);
void ComPurge(int port);
bool ComIsOpen(int port);

// Writes count bytes; 1 when all went out, else 0. timeoutMs > 0 allows
// count + timeoutMs ms, otherwise the default 20 ms per byte + 25 ms.
int16_t ComWrite(int port, int16_t timeoutMs, int16_t count, const uint8_t *bytes);

// Reads up to count bytes (time-outs as for ComWrite, but 1 ms per byte with
// timeoutMs > 0); a short read is completed by one more read after 10 ms.
// Returns the bytes read and stores the input-queue count in *waiting, or
// returns 0 and leaves *waiting alone when the port failed. count 0 only
// reports the queue.
int16_t ComRead(int port, int16_t timeoutMs, int16_t count, uint8_t *buffer, int16_t *waiting);

// Timed line signals: d > 0 a pulse of about d ms, d = 0 only the idle
// state, d < 0 the active state held until the next call. 1 on success, 0
// when the port refused a change.
constexpr int16_t kSignalIdle = 0;
constexpr int16_t kSignalHeld = -1;
int16_t ComBreakSignal(int port, int16_t d);   // active: transmit line held low
int16_t ComDtrRtsSignal(int port, int16_t d);  // active: DTR and RTS dropped
int16_t ComRtsSignal(int port, int16_t d);     // active: DTR asserted, RTS dropped

// 1 when DSR is asserted: a byte 0xFF leaves only while DSR is up. RTS is
// left asserted.
int16_t ComProbeDsr(int port);

// The moment a wait starts, kept by the caller (a mark per wait, so that waits
// on different ports at the same time never share one): the millisecond tick,
// and the same moment to the microsecond.
struct WaitMark {
    uint32_t ticks;
    uint64_t microseconds;
};
WaitMark TickMark();
// True once more than d ms passed since the mark, across the counter's wrap.
bool TickElapsed(const WaitMark &mark, uint32_t d);
// Returns once more than d ms passed since the mark: sleeps through most of
// the wait and polls the tick counter only for its last fraction of a
// millisecond, so a wait ends as late as a spin would, without the CPU.
void WaitElapsed(const WaitMark &mark, uint32_t d);

// On detach from the process (reason 0) closes every open port.
int16_t ComCloseAll(int reason);

// Serves every later ComOpen from this backend instead of the one the port's
// path selects (unit tests with scripted ports); null restores path selection.
void UseBackendForTests(const platform::serial::SerialBackend *backend);

}  // namespace ravo::ser
