// The table of open ports, shared by the files of the port layer.
#pragma once

#include "platform/serial/serial_backend.h"

namespace ravo::ser {

// The backend serving an open port, or null when the port is closed.
const platform::serial::SerialBackend *BackendOf(int port);

}  // namespace ravo::ser
