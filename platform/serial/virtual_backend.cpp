// Virtual serial ports: the client side of the trelsim socket protocol.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/serial/deadline.h"
#include "platform/serial/serial_backend.h"
#include "platform/trelsim_protocol.h"

namespace ravo::platform::serial {
namespace {

namespace proto = trelsim::protocol;

// How long past a request's own time-out we wait for the server's answer
// before taking the port as failed.
constexpr uint32_t kReplyGraceMs = 2000;

// What the client knows of the server's echo queue saves exchanges that
// could only answer "nothing there": while every character written has had
// its echo read (and no break, modem or speed change could have made other
// characters), a purge has nothing to drop and no echo is waiting. Writes
// are acknowledged by the server, but their answers are collected with the
// next exchange instead of costing a round trip of their own.
struct VirtualPort {
    int fd = -1;
    uint8_t dtr = 1;
    uint8_t rts = 1;
    int unansweredWrites = 0;
    int64_t echoesOwed = 0;  // characters written whose echoes were not read
    bool inStep = false;     // the client's count matches the server's queue
};

constexpr int kMostUnansweredWrites = 8;

bool QueueSurelyEmpty(const VirtualPort &port) { return port.inStep && port.echoesOwed == 0; }

VirtualPort ports[kPortCount];

// A frame buffer per port, so that callers on different ports at the same
// time never share one.
uint8_t frames[kPortCount][sizeof(proto::FrameHeader) + proto::kMaxPayload];

uint8_t *FrameOf(VirtualPort &port) { return frames[&port - ports]; }

VirtualPort *PortOf(int port) {
    if (port < 0 || port >= kPortCount || ports[port].fd < 0) return nullptr;
    return &ports[port];
}

bool SendAll(int fd, const uint8_t *bytes, std::size_t count, const Deadline &deadline) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t moved = send(fd, bytes + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (moved > 0) {
            done += static_cast<std::size_t>(moved);
            continue;
        }
        if (moved < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd request{fd, POLLOUT, 0};
        if (poll(&request, 1, deadline.remainingMs()) <= 0) return false;
    }
    return true;
}

bool ReceiveAll(int fd, uint8_t *bytes, std::size_t count, const Deadline &deadline) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t moved = recv(fd, bytes + done, count - done, MSG_DONTWAIT);
        if (moved > 0) {
            done += static_cast<std::size_t>(moved);
            continue;
        }
        if (moved == 0) return false;  // server went away
        if (errno != EAGAIN && errno != EINTR) return false;
        pollfd request{fd, POLLIN, 0};
        const int ready = poll(&request, 1, deadline.remainingMs());
        if (ready == 0) return false;
        if (ready < 0 && errno != EINTR) return false;
    }
    return true;
}

// Sends one request and receives its answer into `reply` (at most
// replyCapacity payload bytes). Returns the reply's payload length, or -1 when
// the exchange failed or the server did not answer "done". A failed exchange
// leaves the stream out of step, so the connection is dropped.
bool SendRequest(VirtualPort &port, proto::Op op, const uint8_t *payload, uint16_t length, const Deadline &deadline) {
    uint8_t *frame = FrameOf(port);
    proto::FrameHeader header{static_cast<uint8_t>(op), 0, {0, 0}};
    proto::PutU16(header.length, length);
    std::memcpy(frame, &header, sizeof header);
    if (length > 0) std::memcpy(frame + sizeof header, payload, length);
    return SendAll(port.fd, frame, sizeof header + length, deadline);
}

// The answers of earlier writes, which come before any other answer.
bool CollectWriteAnswers(VirtualPort &port, const Deadline &deadline) {
    for (; port.unansweredWrites > 0; --port.unansweredWrites) {
        proto::FrameHeader header{};
        if (!ReceiveAll(port.fd, reinterpret_cast<uint8_t *>(&header), sizeof header, deadline) ||
            header.op != static_cast<uint8_t>(proto::Op::Write) || header.status != proto::kStatusDone ||
            proto::GetU16(header.length) != 0) {
            return false;
        }
    }
    return true;
}

int Exchange(VirtualPort &port, proto::Op op, const uint8_t *payload, uint16_t length, uint8_t *reply,
             uint16_t replyCapacity, uint32_t timeoutMs, uint8_t *status = nullptr) {
    const Deadline deadline(timeoutMs + kReplyGraceMs);
    uint8_t *frame = FrameOf(port);
    proto::FrameHeader header{};
    if (!SendRequest(port, op, payload, length, deadline) || !CollectWriteAnswers(port, deadline) ||
        !ReceiveAll(port.fd, reinterpret_cast<uint8_t *>(&header), sizeof header, deadline)) {
        return -1;
    }
    const uint16_t replyLength = proto::GetU16(header.length);
    if (header.op != static_cast<uint8_t>(op) || replyLength > proto::kMaxPayload ||
        !ReceiveAll(port.fd, frame, replyLength, deadline)) {
        return -1;
    }
    if (status != nullptr) *status = header.status;
    if (header.status != proto::kStatusDone) return -1;
    const uint16_t kept = replyLength < replyCapacity ? replyLength : replyCapacity;
    if (kept > 0) std::memcpy(reply, frame, kept);
    return kept;
}

int ConnectTo(const char *path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path) return -1;
    std::strcpy(address.sun_path, path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

constexpr uint32_t kControlTimeoutMs = 1000;

bool SendModem(VirtualPort &port) {
    port.inStep = false;
    const uint8_t lines[2] = {port.dtr, port.rts};
    return Exchange(port, proto::Op::SetModem, lines, 2, nullptr, 0, kControlTimeoutMs) >= 0;
}

void Close(int port) {
    VirtualPort *open = PortOf(port);
    if (open == nullptr) return;
    ::close(open->fd);
    *open = VirtualPort{};
}

bool Open(int port, const char *path) {
    if (port < 0 || port >= kPortCount || ports[port].fd >= 0) return false;
    const int fd = ConnectTo(path);
    if (fd < 0) return false;
    VirtualPort &open = ports[port];
    open = VirtualPort{fd, 1, 1};
    uint8_t version[4];
    proto::PutU32(version, proto::kVersion);
    uint8_t answer[4];
    // A busy server (another client holds the port) answers with a failing status.
    const bool ready = Exchange(open, proto::Op::Hello, version, 4, answer, 4, kControlTimeoutMs) == 4 &&
                       proto::GetU32(answer) == proto::kVersion && SendModem(open) &&
                       Exchange(open, proto::Op::Purge, nullptr, 0, nullptr, 0, kControlTimeoutMs) >= 0;
    if (!ready) Close(port);
    open.inStep = ready;
    return ready;
}

// A failed exchange leaves the port unusable; later calls fail at once.
int Failed(int port) {
    Close(port);
    return -1;
}

bool FailedControl(int port) {
    Close(port);
    return false;
}

bool SetSpeed(int port, uint32_t baud) {
    VirtualPort *open = PortOf(port);
    if (open == nullptr) return false;
    uint8_t line[7];
    proto::PutU32(line, baud);
    line[4] = 8;  // data bits
    line[5] = 0;  // no parity
    line[6] = 1;  // one stop bit
    open->inStep = false;
    uint8_t status = proto::kStatusDone;
    if (Exchange(*open, proto::Op::SetLine, line, sizeof line, nullptr, 0, kControlTimeoutMs, &status) >= 0) {
        return true;
    }
    // A refused setting keeps the connection; a broken exchange does not.
    if (status != proto::kStatusBadLine) FailedControl(port);
    return false;
}

int Write(int port, const uint8_t *bytes, int count, uint32_t timeoutMs) {
    VirtualPort *open = PortOf(port);
    if (open == nullptr) return -1;
    int done = 0;
    while (done < count) {
        const int piece = (count - done) < proto::kMaxPayload ? (count - done) : proto::kMaxPayload;
        const Deadline deadline(timeoutMs + kReplyGraceMs);
        if (open->unansweredWrites >= kMostUnansweredWrites && !CollectWriteAnswers(*open, deadline)) return Failed(port);
        if (!SendRequest(*open, proto::Op::Write, bytes + done, static_cast<uint16_t>(piece), deadline))
            return Failed(port);
        ++open->unansweredWrites;
        open->echoesOwed += piece;
        done += piece;
    }
    return done;
}

int Read(int port, uint8_t *buffer, int count, uint32_t timeoutMs) {
    VirtualPort *open = PortOf(port);
    if (open == nullptr) return -1;
    const Deadline deadline(timeoutMs);
    int done = 0;
    while (done < count) {
        const int piece = (count - done) < proto::kMaxPayload ? (count - done) : proto::kMaxPayload;
        // The server waits a minute at most (a longer wait is a bad request);
        // a read of a whole block's echoes may be given longer.
        const auto waitMs = static_cast<uint32_t>(deadline.remainingMs());
        uint8_t request[6];
        proto::PutU16(request, static_cast<uint16_t>(piece));
        proto::PutU32(request + 2, waitMs < proto::kMaxReadWaitMs ? waitMs : proto::kMaxReadWaitMs);
        const int got = Exchange(*open, proto::Op::Read, request, sizeof request, buffer + done,
                                 static_cast<uint16_t>(piece), timeoutMs);
        if (got < 0) return Failed(port);
        done += got;
        open->echoesOwed -= got;
        if (got < piece) {
            // The server waited out the time-out; echoes may still come.
            open->inStep = false;
            break;
        }
    }
    return done;
}

int Waiting(int port) {
    VirtualPort *open = PortOf(port);
    if (open == nullptr) return -1;
    if (QueueSurelyEmpty(*open)) return 0;
    uint8_t count[4];
    if (Exchange(*open, proto::Op::Waiting, nullptr, 0, count, 4, kControlTimeoutMs) != 4) return Failed(port);
    return static_cast<int>(proto::GetU32(count) & 0x7FFFFFFF);
}

bool Purge(int port) {
    VirtualPort *open = PortOf(port);
    if (open == nullptr) return false;
    if (QueueSurelyEmpty(*open)) return true;
    if (Exchange(*open, proto::Op::Purge, nullptr, 0, nullptr, 0, kControlTimeoutMs) < 0) return FailedControl(port);
    open->echoesOwed = 0;
    open->inStep = true;
    return true;
}

bool SetBreak(int port, bool on) {
    VirtualPort *open = PortOf(port);
    if (open == nullptr) return false;
    open->inStep = false;
    const uint8_t state = on ? 1 : 0;
    if (Exchange(*open, proto::Op::SetBreak, &state, 1, nullptr, 0, kControlTimeoutMs) < 0) return FailedControl(port);
    return true;
}

bool SetModemLines(int port, int dtr, int rts) {
    VirtualPort *open = PortOf(port);
    if (open == nullptr) return false;
    if (dtr != kLineUnchanged) open->dtr = dtr ? 1 : 0;
    if (rts != kLineUnchanged) open->rts = rts ? 1 : 0;
    if (!SendModem(*open)) return FailedControl(port);
    return true;
}

int Dsr(int port) {
    VirtualPort *open = PortOf(port);
    if (open == nullptr) return -1;
    uint8_t dsr = 0;
    if (Exchange(*open, proto::Op::GetModem, nullptr, 0, &dsr, 1, kControlTimeoutMs) != 1) return Failed(port);
    return dsr ? 1 : 0;
}

const SerialBackend kVirtual = {Open, Close, SetSpeed, Write, Read, Waiting, Purge, SetBreak, SetModemLines, Dsr};

}  // namespace

const SerialBackend &VirtualBackend() { return kVirtual; }

}  // namespace ravo::platform::serial
