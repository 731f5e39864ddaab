/*
 * Blocking test clients for the simulator's two Unix sockets: one speaks the framed binary
 * protocol, the other sends text and takes answers line by line. Both connect in their constructor
 * and hold -1 when that fails, which the later calls check for. The typed protocol calls build a
 * payload and go through one request routine that sends a frame and waits for its answer. The
 * flooding, partial-send and draining calls work on the raw stream instead, so answers they leave
 * unread would be taken for those of a later request.
 */
#include "protocol_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trelsim::test {

namespace proto = protocol;

// The process id separates test programs running side by side, the serial the sockets within one.
std::string TemporarySocketPath(const std::string &name) {
    static int serial = 0;
    return "/tmp/trelsim-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".sock";
}

// One character per bit, lowest bit first: 0x06 becomes 00 FF FF 00 00 00 00 00.
std::vector<uint8_t> Slots(const std::vector<uint8_t> &bytes) {
    std::vector<uint8_t> chars;
    for (uint8_t byte : bytes)
        for (int bit = 0; bit < 8; ++bit) chars.push_back(byte >> bit & 1 ? 0xFF : 0x00);
    return chars;
}

// Only an echo of exactly 0xFF is a one, as a device that holds the line low clears bits of it.
// Echoes beyond a multiple of eight are ignored: 12 give one byte.
std::vector<uint8_t> SlotBytes(const std::vector<uint8_t> &echoes) {
    std::vector<uint8_t> bytes(echoes.size() / 8, 0);
    for (std::size_t i = 0; i < bytes.size() * 8; ++i)
        if (echoes[i] == 0xFF) bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | 1 << (i % 8));
    return bytes;
}

static int Connect(const std::string &socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

ProtocolClient::ProtocolClient(const std::string &socketPath) : fd_(Connect(socketPath)) {}

ProtocolClient::~ProtocolClient() { close(); }

// Resetting the descriptor lets the destructor run after an explicit close without closing a
// number since reused.
void ProtocolClient::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// A stream may deliver a frame in pieces, hence the loop. A length of zero succeeds without
// touching the socket, as an answer with no payload needs.
static bool ReadExactly(int fd, uint8_t *out, std::size_t length) {
    while (length > 0) {
        const ssize_t got = ::recv(fd, out, length, 0);
        if (got <= 0) return false;
        out += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

// The payload must fit the 16-bit length field. Op and status are filled in only once the whole
// answer has arrived, so a failure leaves their defaults.
Reply ProtocolClient::request(proto::Op op, const std::vector<uint8_t> &payload) {
    Reply reply;
    if (fd_ < 0) return reply;
    std::vector<uint8_t> frame(4 + payload.size());
    frame[0] = static_cast<uint8_t>(op);
    proto::PutU16(&frame[2], static_cast<uint16_t>(payload.size()));
    if (!payload.empty()) std::memcpy(frame.data() + 4, payload.data(), payload.size());
    // MSG_NOSIGNAL turns a connection the server has dropped into an error here; SIGPIPE would end
    // the test program.
    if (::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) return reply;
    uint8_t header[4];
    if (!ReadExactly(fd_, header, 4)) return reply;
    reply.payload.resize(proto::GetU16(header + 2));
    if (!ReadExactly(fd_, reply.payload.data(), reply.payload.size())) return reply;
    reply.op = header[0];
    reply.status = header[1];
    return reply;
}

Reply ProtocolClient::hello() {
    std::vector<uint8_t> version(4);
    proto::PutU32(version.data(), proto::kVersion);
    return request(proto::Op::Hello, version);
}

uint8_t ProtocolClient::setLine(uint32_t baud) {
    std::vector<uint8_t> line(7);
    proto::PutU32(line.data(), baud);
    line[4] = 8;
    line[5] = 0;
    line[6] = 1;
    return request(proto::Op::SetLine, line).status;
}

uint8_t ProtocolClient::write(const std::vector<uint8_t> &chars) { return request(proto::Op::Write, chars).status; }

std::vector<uint8_t> ProtocolClient::read(uint16_t count, uint32_t timeoutMs) {
    std::vector<uint8_t> args(6);
    proto::PutU16(args.data(), count);
    proto::PutU32(args.data() + 2, timeoutMs);
    return request(proto::Op::Read, args).payload;
}

std::vector<uint8_t> ProtocolClient::exchange(const std::vector<uint8_t> &chars, uint32_t timeoutMs) {
    write(chars);
    return read(static_cast<uint16_t>(chars.size()), timeoutMs);
}

// At 9600 baud the start bit and the four low zeros of 0xF0 hold the line down for about 520
// microseconds, the reset pulse. A device's presence pulse then clears the next bit, giving 0xE0.
// The speed goes back to 115200 either way, ready for slots.
bool ProtocolClient::resetWithPresence() {
    setLine(9600);
    const std::vector<uint8_t> echo = exchange({0xF0});
    setLine(115200);
    return echo == std::vector<uint8_t>{0xE0};
}

uint8_t ProtocolClient::setBreak(bool on) { return request(proto::Op::SetBreak, {static_cast<uint8_t>(on)}).status; }

uint8_t ProtocolClient::setModem(bool dtr, bool rts) {
    return request(proto::Op::SetModem, {static_cast<uint8_t>(dtr), static_cast<uint8_t>(rts)}).status;
}

bool ProtocolClient::dsr() {
    const Reply reply = request(proto::Op::GetModem);
    return reply.payload.size() == 1 && reply.payload[0] == 1;
}

proto::Stats ProtocolClient::stats() {
    const Reply reply = request(proto::Op::GetStats);
    if (reply.payload.size() != proto::kStatsPayloadSize) return proto::Stats{};
    return proto::DecodeStats(reply.payload.data());
}

// The frame must not be empty, or filling the batch never ends. A 10-byte frame is repeated 410
// times. True means the time ran out with the connection still up.
bool ProtocolClient::flood(const std::vector<uint8_t> &frame, std::chrono::milliseconds duration) {
    std::vector<uint8_t> batch;
    while (batch.size() < 4096) batch.insert(batch.end(), frame.begin(), frame.end());
    const auto end = std::chrono::steady_clock::now() + duration;
    while (fd_ >= 0 && std::chrono::steady_clock::now() < end) {
        const ssize_t sent = ::send(fd_, batch.data(), batch.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // The short wait for room lets the loop look at the deadline again.
        pollfd writable{fd_, POLLOUT, 0};
        ::poll(&writable, 1, 10);
    }
    return fd_ >= 0;
}

// Returns what the socket accepted, which may be more than the server has read.
std::size_t ProtocolClient::sendUpTo(const std::vector<uint8_t> &bytes, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size() && std::chrono::steady_clock::now() < end) {
        const ssize_t sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        pollfd writable{fd_, POLLOUT, 0};
        ::poll(&writable, 1, 10);
    }
    return done;
}

void ProtocolClient::dropAnswers(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    uint8_t chunk[65536];
    while (fd_ >= 0 && std::chrono::steady_clock::now() < end) {
        pollfd readable{fd_, POLLIN, 0};
        if (::poll(&readable, 1, 10) == 1 && ::recv(fd_, chunk, sizeof chunk, 0) <= 0) return;
    }
}

ControlClient::ControlClient(const std::string &socketPath) : fd_(Connect(socketPath)) {}

ControlClient::~ControlClient() {
    if (fd_ >= 0) ::close(fd_);
}

bool ControlClient::send(const std::string &text) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < text.size()) {
        const ssize_t sent = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    return fd_ >= 0;
}

void ControlClient::endSending() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

// One receive may bring several lines, so what follows the first newline stays in received_ for
// the next call. An empty string stands for a closed connection or ten seconds of silence.
std::string ControlClient::answer() {
    for (;;) {
        const std::size_t end = received_.find('\n');
        if (end != std::string::npos) {
            const std::string line = received_.substr(0, end);
            received_.erase(0, end + 1);
            return line;
        }
        pollfd readable{fd_, POLLIN, 0};
        char chunk[4096];
        if (fd_ < 0 || ::poll(&readable, 1, 10000) != 1) return "";
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) return "";
        received_.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace trelsim::test
