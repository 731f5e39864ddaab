// Closing every port when the module leaves the process.
#include "platform/module_entry.h"
#include "ravoser/port/com_port.h"

namespace ravo::ser {

constexpr int kProcessDetach = 0;

int16_t ComCloseAll(int reason) {
    if (reason != kProcessDetach) return 1;
    for (int port = 0; port < platform::serial::kPortCount; ++port) {
        if (ComIsOpen(port)) ComClose(port);
    }
    return 1;
}

namespace {
void CloseAllPorts() { ComCloseAll(kProcessDetach); }
RAVO_PROCESS_DETACH(CloseAllPorts)
}  // namespace

}  // namespace ravo::ser
