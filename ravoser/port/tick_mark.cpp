// The millisecond tick mark shared by all ports.
#include "platform/tick.h"
#include "ravoser/port/com_port.h"

namespace ravo::ser {
namespace {
uint32_t tickMark = 0;
// The same moment to the microsecond: with whole-millisecond ticks a wait of
// "more than d ms" would last d + 0.5 ms on average, a tenth more than a
// reset needs.
uint64_t tickMarkUs = 0;
}  // namespace

uint32_t TickMark() {
    tickMark = platform::TickCount();
    tickMarkUs = platform::TickMicroseconds();
    return tickMark;
}

bool TickElapsed(uint32_t d) {
    // Unsigned differences stay right across the counters' wrap.
    if (static_cast<uint32_t>(platform::TickCount() - tickMark) > d) return true;
    return platform::TickMicroseconds() - tickMarkUs > uint64_t{d} * 1000;
}

}  // namespace ravo::ser
