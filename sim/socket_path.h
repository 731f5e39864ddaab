// The path of the server's Unix socket: bound owner-only, never taken from a
// server that still answers there, and removed only while it is still the
// socket this server bound.
#pragma once

#include <sys/types.h>

#include <string>

namespace trelsim {

class SocketPath {
  public:
    // Binds and listens on `path`, replacing a socket file nobody answers on.
    // Returns the listening descriptor; throws std::system_error.
    int bind(const std::string &path);
    // Removes the socket file if it is still the one bind() made.
    void remove();

  private:
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool bound_ = false;
};

}  // namespace trelsim
