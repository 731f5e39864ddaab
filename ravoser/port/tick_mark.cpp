// The millisecond tick mark of the driver's waits.
#include "platform/tick.h"
#include "ravoser/port/com_port.h"

namespace ravo::ser {

WaitMark TickMark() { return WaitMark{platform::TickCount(), platform::TickMicroseconds()}; }

// Measured to the microsecond: with whole-millisecond ticks a wait of "more
// than d ms" would last d + 0.5 ms on average, a tenth more than a reset needs.
// Unsigned differences stay right across the counters' wrap.
bool TickElapsed(const WaitMark &mark, uint32_t d) {
    if (static_cast<uint32_t>(platform::TickCount() - mark.ticks) > d) return true;
    return platform::TickMicroseconds() - mark.microseconds > uint64_t{d} * 1000;
}

void WaitElapsed(const WaitMark &mark, uint32_t d) {
    const uint64_t end = mark.microseconds + uint64_t{d} * 1000;
    while (!TickElapsed(mark, d)) platform::SleepTowards(end);
}

}  // namespace ravo::ser
