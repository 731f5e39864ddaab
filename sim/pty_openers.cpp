/*
 * Counts the opens and closes of a path through inotify to find when the count falls back to zero.
 * watch must have succeeded before lastClosed reads from fd_.
 */
#include "sim/pty_openers.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace trelsim {

PtyOpeners::~PtyOpeners() {
    if (fd_ >= 0) ::close(fd_);
}

void PtyOpeners::watch(const std::string &path) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "inotify");
    if (::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE) < 0)
        throw std::system_error(errno, std::generic_category(), path);
}

bool PtyOpeners::lastClosed() {
    bool closedByLast = false;
    alignas(inotify_event) char events[4096];
    ssize_t got;
    // The descriptor does not block, so the loop drains what is queued and ends.
    while ((got = ::read(fd_, events, sizeof events)) > 0) {
        for (const char *at = events; at < events + got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            if (event->mask & IN_OPEN) ++openers_;
            if (event->mask & IN_CLOSE) --openers_;
            // Events were lost: take the terminal as free, as a closed one is.
            if (event->mask & IN_Q_OVERFLOW) openers_ = 0;
            // The close of a client that opened before watch was never matched by a counted open
            // and could take the count below 0.
            if (openers_ <= 0 && (event->mask & (IN_CLOSE | IN_Q_OVERFLOW))) {
                openers_ = 0;
                closedByLast = true;
            }
            at += sizeof(inotify_event) + event->len;
        }
    }
    // Open, close, open in one batch leaves one opener, so the result is false.
    return closedByLast && openers_ == 0;
}

}  // namespace trelsim
