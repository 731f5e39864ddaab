// A minimal client of the virtual port's socket protocol, for tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/trelsim_protocol.h"

namespace trelsim::test {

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
    uint8_t setBreak(bool on);
    uint8_t setModem(bool dtr, bool rts);
    bool dsr();
    protocol::Stats stats();
    // Sends `frame` over and over for `duration` without reading a reply,
    // as long as the socket takes it; false when the server closed it.
    bool flood(const std::vector<uint8_t> &frame, std::chrono::milliseconds duration);

  private:
    int fd_ = -1;
};

}  // namespace trelsim::test
