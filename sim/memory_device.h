// Framing shared by the memory models: a memory command byte, its fixed
// address bytes, then either data bytes from the host or an answer that the
// model builds a piece at a time into a queue.
#pragma once

#include <cstddef>
#include <deque>

#include "sim/rom_device.h"

namespace trelsim {

class MemoryDevice : public RomDevice {
  public:
    MemoryDevice(const DeviceSpec &deviceSpec, const FamilyInfo &family);

  protected:
    static constexpr int kUnknownCommand = -1;

    // Bytes that follow a command before the device acts (address bytes and
    // the like); kUnknownCommand leaves the device silent.
    virtual int headerLength(uint8_t command) const = 0;
    // The command and its header have arrived: start an answer with sendBytes
    // (the queue is filled by refill as slots ask for bytes), keep receiving,
    // or fall silent.
    virtual void commandReady() = 0;
    // A byte after the header while the device still receives.
    virtual void dataByteReceived(uint8_t byte) { (void)byte; }
    // Queue the next piece of the answer; an empty queue sends 0xFF.
    virtual void refill() {}

    uint8_t command() const { return command_; }
    uint8_t header(int index) const { return header_[index]; }
    // TA1 low, TA2 high.
    std::size_t targetAddress() const { return header_[0] | (std::size_t{header_[1]} << 8); }

    void queue(uint8_t byte) { out_.push_back(byte); }
    // The inverted CRC-16, low byte first.
    void queueCrc16(uint16_t crc);

    // Memory byte as the bus reads it: 0xFF past the end of the memory.
    uint8_t memoryAt(std::size_t address) const;
    uint8_t statusAt(std::size_t address) const;
    std::size_t dataSize() const { return dataSize_; }
    std::size_t statusSize() const { return statusSize_; }
    std::size_t pageLength() const { return family().pageLength; }

    // How many of a copy's n bytes land; an armed power-failure fault cuts
    // the copy short and is used up (powerFailed tells the caller).
    std::size_t bytesThatLand(std::size_t n, bool &powerFailed);

  private:
    void beginMemoryCommand() override;
    void memoryByteReceived(uint8_t byte) override;
    uint8_t nextMemoryByte() override;

    std::size_t dataSize_;
    std::size_t statusSize_;
    bool haveCommand_ = false;
    uint8_t command_ = 0;
    uint8_t header_[4] = {};
    int headerCount_ = 0;
    std::deque<uint8_t> out_;
};

}  // namespace trelsim
