// SIGINT and SIGTERM as a request to stop, for a command that runs until it
// is told to (watch): while a StopRequest lives, either signal only marks
// the request and cuts a sleep short, in whichever thread it arrives, and
// the command ends in its own time with its normal exit status. The
// signals' previous actions come back when it goes.
#pragma once

#include <chrono>
#include <csignal>

namespace ravo_tool {

class StopRequest {
  public:
    StopRequest();
    ~StopRequest();
    StopRequest(const StopRequest &) = delete;
    StopRequest &operator=(const StopRequest &) = delete;

    bool requested() const;
    // Sleeps this long, or until a stop is requested.
    void sleepFor(std::chrono::milliseconds time) const;

  private:
    struct sigaction previous_[2] {};
};

}  // namespace ravo_tool
