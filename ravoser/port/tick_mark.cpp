// The millisecond tick mark of the driver's short waits.
#include "platform/tick.h"
#include "ravoser/port/com_port.h"

namespace ravo::ser {

uint32_t TickMark() { return platform::TickCount(); }

bool TickElapsed(uint32_t mark, uint32_t d) { return static_cast<uint32_t>(platform::TickCount() - mark) > d; }

}  // namespace ravo::ser
