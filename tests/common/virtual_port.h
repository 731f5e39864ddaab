// A virtual bus served on a Unix socket, to which port 1 of the serial driver
// leads (RAVO_COM1) while it lives; the server removes the socket at its end.
#pragma once

#include <cstdlib>
#include <string>

#include "sim/bus_description.h"
#include "sim/server.h"

namespace testcommon {

class VirtualPort {
  public:
    // socketPath: a path no other test program uses.
    VirtualPort(const trelsim::BusDescription &description, const std::string &socketPath) : server_(description) {
        server_.listen(socketPath);
        server_.start();
        ::setenv("RAVO_COM1", socketPath.c_str(), 1);
    }
    VirtualPort(const VirtualPort &) = delete;
    VirtualPort &operator=(const VirtualPort &) = delete;

    trelsim::Server &server() { return server_; }
    const trelsim::Server &server() const { return server_; }

  private:
    trelsim::Server server_;
};

}  // namespace testcommon
