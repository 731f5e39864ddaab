// The millisecond tick mark shared by all ports.
#include "platform/tick.h"
#include "ravoser/port/com_port.h"

namespace ravo::ser {
namespace {
uint32_t tickMark = 0;
}  // namespace

uint32_t TickMark() {
    tickMark = platform::TickCount();
    return tickMark;
}

bool TickElapsed(uint32_t d) { return static_cast<uint32_t>(platform::TickCount() - tickMark) > d; }

}  // namespace ravo::ser
