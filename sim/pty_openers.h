// Who has the served pseudo-terminal open besides the server. The server
// holds the terminal open itself, so the kernel never sees the last client
// close it and would keep that client's exclusive-use flag; counting the
// opens and closes of the terminal's path tells when it may be cleared.
#pragma once

#include <string>

namespace trelsim {

class PtyOpeners {
  public:
    PtyOpeners() = default;
    ~PtyOpeners();
    PtyOpeners(const PtyOpeners &) = delete;
    PtyOpeners &operator=(const PtyOpeners &) = delete;

    // Starts counting the opens of `path` from now; throws std::system_error.
    void watch(const std::string &path);
    // A descriptor that becomes readable when the terminal was opened or closed.
    int fd() const { return fd_; }
    // Takes in what happened; true when the last client has just closed it.
    bool lastClosed();

  private:
    int fd_ = -1;
    long openers_ = 0;
};

}  // namespace trelsim
