// Real serial ports: a termios tty with its modem-control lines.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/serial/deadline.h"
#include "platform/serial/serial_backend.h"

namespace ravo::platform::serial {
namespace {

// Open descriptor per port, -1 while closed. Each entry is spelled out because a zero-filled one
// would read as descriptor 0.
int ttyFd[kPortCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// An out-of-range port and a closed one both give -1, so callers need one check.
int FdOf(int port) { return (port >= 0 && port < kPortCount) ? ttyFd[port] : -1; }

bool SpeedCode(uint32_t baud, speed_t *code) {
    switch (baud) {
        case 9600: *code = B9600; return true;
        case 19200: *code = B19200; return true;
        case 38400: *code = B38400; return true;
        case 57600: *code = B57600; return true;
        case 115200: *code = B115200; return true;
        default: return false;
    }
}

// Raw 8N1, receiver on, modem status ignored, no flow control of any kind.
bool MakeRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return false;
    cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With both at 0, a read returns at once with whatever is there; the waiting is left to
    // WaitFor.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

// Low latency where the driver offers it; ports without it work as they are.
void AskLowLatency(int fd) {
    serial_struct info{};
    if (ioctl(fd, TIOCGSERIAL, &info) != 0) return;
    // TIOCSSERIAL takes the whole structure, so the flag is added to the settings just read.
    info.flags |= static_cast<int>(ASYNC_LOW_LATENCY);  // the kernel's flags field is signed
    (void)ioctl(fd, TIOCSSERIAL, &info);
}

bool Open(int port, const char *path) {
    // Refusing a port that is already open keeps its descriptor from being overwritten and leaked.
    if (port < 0 || port >= kPortCount || ttyFd[port] >= 0) return false;
    // O_NONBLOCK keeps open from waiting for carrier and lets Read and Write keep their own
    // deadline.
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // TIOCEXCL keeps other processes out but not root; the lock covers that.
    const bool exclusive = isatty(fd) && ioctl(fd, TIOCEXCL) == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!exclusive || !MakeRaw(fd)) {
        ::close(fd);
        return false;
    }
    AskLowLatency(fd);
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)ioctl(fd, TIOCMBIS, &lines);
    tcflush(fd, TCIOFLUSH);
    // Stored only after the setup, so a failed open leaves the port marked closed.
    ttyFd[port] = fd;
    return true;
}

void Close(int port) {
    const int fd = FdOf(port);
    if (fd < 0) return;
    // Dropping unsent output first keeps close from waiting for it to drain.
    tcflush(fd, TCIOFLUSH);
    (void)ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
    ::close(fd);
    ttyFd[port] = -1;
}

bool SetSpeed(int port, uint32_t baud) {
    const int fd = FdOf(port);
    speed_t code{};
    termios settings{};
    if (fd < 0 || !SpeedCode(baud, &code) || tcgetattr(fd, &settings) != 0) return false;
    cfsetispeed(&settings, code);
    cfsetospeed(&settings, code);
    if (tcsetattr(fd, TCSANOW, &settings) != 0) return false;
    // tcsetattr succeeds when any part was taken; check the speed itself.
    termios applied{};
    return tcgetattr(fd, &applied) == 0 && cfgetospeed(&applied) == code;
}

// Waits for events on fd until the deadline; false when it ran out or failed.
bool WaitFor(int fd, short events, const Deadline &deadline) {
    pollfd request{fd, events, 0};
    for (;;) {
        // The time left is worked out afresh each round, so interrupting signals do not stretch
        // the total wait.
        const int ready = poll(&request, 1, deadline.remainingMs());
        // poll also reports errors and hang-ups unasked; those alone count as failure.
        if (ready > 0) return (request.revents & events) != 0;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

int Write(int port, const uint8_t *bytes, int count, uint32_t timeoutMs) {
    const int fd = FdOf(port);
    if (fd < 0) return -1;
    const Deadline deadline(timeoutMs);
    int done = 0;
    while (done < count) {
        // The tty may take only part: if 4 of 10 bytes go, the next round offers the remaining 6
        // from bytes + 4.
        const ssize_t moved = ::write(fd, bytes + done, static_cast<size_t>(count - done));
        if (moved > 0) {
            done += static_cast<int>(moved);
            continue;
        }
        if (moved < 0 && errno != EAGAIN && errno != EINTR) return -1;
        // On time-out the caller gets the count so far, which may be 0, rather than -1.
        if (!WaitFor(fd, POLLOUT, deadline)) break;
    }
    return done;
}

int Read(int port, uint8_t *buffer, int count, uint32_t timeoutMs) {
    const int fd = FdOf(port);
    if (fd < 0) return -1;
    const Deadline deadline(timeoutMs);
    int done = 0;
    while (done < count) {
        // Reading comes before waiting, so a time-out of 0 still collects bytes already queued.
        const ssize_t moved = ::read(fd, buffer + done, static_cast<size_t>(count - done));
        if (moved > 0) {
            done += static_cast<int>(moved);
            continue;
        }
        // A result of 0 means nothing has arrived yet and leads to the wait, as EAGAIN does.
        if (moved < 0 && errno != EAGAIN && errno != EINTR) return -1;
        if (!WaitFor(fd, POLLIN, deadline)) break;
    }
    return done;
}

int Waiting(int port) {
    const int fd = FdOf(port);
    int bytes = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &bytes) != 0) return -1;
    return bytes;
}

bool Purge(int port) {
    const int fd = FdOf(port);
    return fd >= 0 && tcflush(fd, TCIOFLUSH) == 0;
}

bool SetBreak(int port, bool on) {
    const int fd = FdOf(port);
    return fd >= 0 && ioctl(fd, on ? TIOCSBRK : TIOCCBRK) == 0;
}

bool SetModemLines(int port, int dtr, int rts) {
    const int fd = FdOf(port);
    if (fd < 0) return false;
    int raise = 0;
    int drop = 0;
    // Sorts each line into one of two masks: dtr 1 with rts 0 gives raise = TIOCM_DTR and drop =
    // TIOCM_RTS. An unchanged line enters neither, and the ioctls touch only the bits given.
    if (dtr != kLineUnchanged) (dtr ? raise : drop) |= TIOCM_DTR;
    if (rts != kLineUnchanged) (rts ? raise : drop) |= TIOCM_RTS;
    if (raise != 0 && ioctl(fd, TIOCMBIS, &raise) != 0) return false;
    // When this fails, lines raised just above stay raised.
    if (drop != 0 && ioctl(fd, TIOCMBIC, &drop) != 0) return false;
    return true;
}

int Dsr(int port) {
    const int fd = FdOf(port);
    int status = 0;
    if (fd < 0 || ioctl(fd, TIOCMGET, &status) != 0) return -1;
    return (status & TIOCM_DSR) != 0 ? 1 : 0;
}

// Entries are matched by position to the fields of SerialBackend. Waiting and Dsr have the same
// signature, so swapping them would still compile.
const SerialBackend kTty = {Open, Close, SetSpeed, Write, Read, Waiting, Purge, SetBreak, SetModemLines, Dsr};

}  // namespace

const SerialBackend &TtyBackend() { return kTty; }

}  // namespace ravo::platform::serial
