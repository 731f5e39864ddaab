#include "stop_request.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace ravo_tool {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

volatile std::sig_atomic_t gRequested = 0;
// Written by the handler so that a sleep in poll() wakes at once.
int gWake[2] = {-1, -1};

void Request(int) {
    const int saved = errno;
    gRequested = 1;
    const char byte = 1;
    if (gWake[1] >= 0) (void)!::write(gWake[1], &byte, 1);
    errno = saved;
}

}  // namespace

StopRequest::StopRequest() {
    gRequested = 0;
    if (::pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) gWake[0] = gWake[1] = -1;
    struct sigaction action {};
    action.sa_handler = Request;
    // Calls of the library that the signal interrupts go on as before.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 2; ++i) sigaction(kStopSignals[i], &action, &previous_[i]);
}

StopRequest::~StopRequest() {
    for (int i = 0; i < 2; ++i) sigaction(kStopSignals[i], &previous_[i], nullptr);
    for (int &end : gWake) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

bool StopRequest::requested() const { return gRequested != 0; }

void StopRequest::sleepFor(std::chrono::milliseconds time) const {
    const auto until = std::chrono::steady_clock::now() + time;
    while (!requested()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd wake{gWake[0], POLLIN, 0};
        // Without its pipe the sleep still ends in time, a stop at the next pass.
        ::poll(gWake[0] >= 0 ? &wake : nullptr, gWake[0] >= 0 ? 1 : 0, static_cast<int>(left.count()));
    }
}

}  // namespace ravo_tool
