// Why a port could not be used, found out after the library failed to
// start a session on it: the path the port resolves to and the system's
// reason. Session (session.h) names these causes in its failures; nothing
// here holds a port open beyond the moment of looking.
#pragma once

#include <string>

namespace ravo_client {

// The path of serial port n by the rule the library follows: RAVO_COM<n>
// when set and not empty, else /dev/ttyS<n-1>; empty for port 0 without
// RAVO_COM0.
std::string PortPath(int port);

// The cause of a failed session start on port n: no path, no such file,
// permission denied and the group of the device, the port busy and, where
// Linux tells, the process that holds it, not a tty or a socket, a virtual
// bus that is not served or busy with another client.
std::string PortOpenCause(int port);

// The cause when the session started but no adapter answered; `name`, when
// not empty, names the port instead of its path.
std::string NoAdapterCause(int port, const std::string &name);

}  // namespace ravo_client
