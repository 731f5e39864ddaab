// A virtual bus served on a Unix socket, to which port 1 of the serial driver
// leads (RAVO_COM1) while it lives.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "sim/bus_description.h"
#include "sim/server.h"

namespace testcommon {

class VirtualPort {
  public:
    // socketPath: a path no other test program uses.
    VirtualPort(const trelsim::BusDescription &description, std::string socketPath)
        : server_(description), path_(std::move(socketPath)) {
        server_.listen(path_);
        server_.start();
        ::setenv("RAVO_COM1", path_.c_str(), 1);
    }
    ~VirtualPort() {
        server_.stop();
        ::unlink(path_.c_str());
    }
    VirtualPort(const VirtualPort &) = delete;
    VirtualPort &operator=(const VirtualPort &) = delete;

    trelsim::Server &server() { return server_; }
    const trelsim::Server &server() const { return server_; }

  private:
    trelsim::Server server_;
    std::string path_;
};

}  // namespace testcommon
