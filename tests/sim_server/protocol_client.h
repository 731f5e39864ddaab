// Minimal clients of the virtual port's socket protocol and of the control
// socket, for tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/trelsim_protocol.h"

namespace trelsim::test {

// A socket path in /tmp of this process's own, `name` telling the test's.
std::string TemporarySocketPath(const std::string &name);

// Bus bytes as slot characters at 115200 baud (0xFF for a 1 bit, 0x00 for a
// 0 bit, least significant bit first), and the bytes such echoes carry.
std::vector<uint8_t> Slots(const std::vector<uint8_t> &bytes);
std::vector<uint8_t> SlotBytes(const std::vector<uint8_t> &echoes);

struct Reply {
    uint8_t op = 0;
    uint8_t status = 0xFF;  // 0xFF: no reply (connection closed)
    std::vector<uint8_t> payload;
};

class ProtocolClient {
  public:
    explicit ProtocolClient(const std::string &socketPath);
    ~ProtocolClient();
    ProtocolClient(const ProtocolClient &) = delete;
    ProtocolClient &operator=(const ProtocolClient &) = delete;

    bool connected() const { return fd_ >= 0; }
    void close();

    Reply request(protocol::Op op, const std::vector<uint8_t> &payload = {});

    Reply hello();
    uint8_t setLine(uint32_t baud);
    uint8_t write(const std::vector<uint8_t> &chars);
    std::vector<uint8_t> read(uint16_t count, uint32_t timeoutMs);
    // Write, then read as many echoes.
    std::vector<uint8_t> exchange(const std::vector<uint8_t> &chars, uint32_t timeoutMs = 100);
    // A reset at 9600 baud, back at 115200 after it; true when a device answered.
    bool resetWithPresence();
    uint8_t setBreak(bool on);
    uint8_t setModem(bool dtr, bool rts);
    bool dsr();
    protocol::Stats stats();
    // Sends `frame` over and over for `duration` without reading a reply,
    // as long as the socket takes it; false when the server closed it.
    bool flood(const std::vector<uint8_t> &frame, std::chrono::milliseconds duration);
    // Sends `bytes` without reading a reply for at most `limit`; returns how
    // many the socket took before the server closed it or the time ran out.
    std::size_t sendUpTo(const std::vector<uint8_t> &bytes, std::chrono::milliseconds limit);
    // Reads and drops whatever the server sends until it closes the
    // connection or `limit` has passed (another thread may send meanwhile).
    void dropAnswers(std::chrono::milliseconds limit);

  private:
    int fd_ = -1;
};

// A client of the control socket: one request line, one answer line.
class ControlClient {
  public:
    explicit ControlClient(const std::string &socketPath);
    ~ControlClient();
    ControlClient(const ControlClient &) = delete;
    ControlClient &operator=(const ControlClient &) = delete;

    bool connected() const { return fd_ >= 0; }
    // Sends `text` as it stands (end of line included, or not).
    bool send(const std::string &text);
    // Says that nothing more will be sent.
    void endSending();
    // The next answer line without its end; "" when none came in 10 s.
    std::string answer();
    std::string request(const std::string &line) { return send(line + "\n") ? answer() : ""; }

  private:
    int fd_ = -1;
    std::string received_;
};

}  // namespace trelsim::test
