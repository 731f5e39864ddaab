// A virtual bus served on a Unix socket, to which a port of the serial
// drivers leads (RAVO_COM<port>, port 1 unless another is named) while it
// lives; the server removes the socket at its end.
#pragma once

#include <cstdlib>
#include <string>

#include "sim/bus_description.h"
#include "sim/server.h"

namespace testcommon {

class VirtualPort {
  public:
    // socketPath: a path no other test program uses.
    VirtualPort(const trelsim::BusDescription &description, const std::string &socketPath, int port = 1)
        : server_(description) {
        server_.listen(socketPath);
        server_.start();
        ::setenv(("RAVO_COM" + std::to_string(port)).c_str(), socketPath.c_str(), 1);
    }
    VirtualPort(const VirtualPort &) = delete;
    VirtualPort &operator=(const VirtualPort &) = delete;

    trelsim::Server &server() { return server_; }
    const trelsim::Server &server() const { return server_; }

  private:
    trelsim::Server server_;
};

}  // namespace testcommon
