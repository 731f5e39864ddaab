// Timed break, DTR and RTS signals and the DSR probe.
#include "platform/tick.h"
#include "ravoser/port/com_port.h"
#include "ravoser/port/port_table.h"

namespace ravo::ser {
namespace {

using platform::serial::kLineUnchanged;
using platform::serial::SerialBackend;

// Waits d ms: short waits spin on the tick counter since a sleep could
// stretch them; 5 ms and more sleep.
void WaitSignal(int16_t d) {
    if (d <= 0) return;
    if (d < 5) {
        const WaitMark mark = TickMark();
        while (!TickElapsed(mark, static_cast<uint32_t>(d))) {
        }
        return;
    }
    platform::SleepMs(static_cast<uint32_t>(d));
}

// The pattern of every line signal: active state for d != 0, wait, and for
// d >= 0 back to the idle state.
template <typename Activate, typename Restore>
int16_t TimedSignal(int port, int16_t d, Activate activate, Restore restore) {
    const SerialBackend *backend = BackendOf(port);
    if (backend == nullptr) return 0;
    if (d != 0 && !activate(*backend)) return 0;
    WaitSignal(d);
    if (d < 0) return 1;
    return restore(*backend) ? 1 : 0;
}

constexpr uint8_t kDsrProbeByte = 0xFF;
constexpr int16_t kDsrWaitMs = 10;

}  // namespace

int16_t ComBreakSignal(int port, int16_t d) {
    return TimedSignal(
        port, d, [port](const SerialBackend &b) { return b.setBreak(port, true); },
        [port](const SerialBackend &b) { return b.setBreak(port, false); });
}

int16_t ComDtrRtsSignal(int port, int16_t d) {
    return TimedSignal(
        port, d, [port](const SerialBackend &b) { return b.setModemLines(port, 0, 0); },
        [port](const SerialBackend &b) { return b.setModemLines(port, 1, 1); });
}

int16_t ComRtsSignal(int port, int16_t d) {
    return TimedSignal(
        port, d, [port](const SerialBackend &b) { return b.setModemLines(port, 1, 0); },
        [port](const SerialBackend &b) { return b.setModemLines(port, kLineUnchanged, 1); });
}

// A byte gated by DSR: wait for DSR up to the gated write's time-out and send
// the byte only if it came. Success means DSR is asserted.
int16_t ComProbeDsr(int port) {
    const SerialBackend *backend = BackendOf(port);
    if (backend == nullptr || !backend->setModemLines(port, kLineUnchanged, 1)) return 0;
    const WaitMark mark = TickMark();
    int dsr = backend->dsr(port);
    while (dsr == 0 && !TickElapsed(mark, kDsrWaitMs)) {
        platform::SleepMs(0);
        dsr = backend->dsr(port);
    }
    const int16_t result = dsr == 1 ? ComWrite(port, kDsrWaitMs, 1, &kDsrProbeByte) : 0;
    backend->purge(port);
    return result;
}

}  // namespace ravo::ser
