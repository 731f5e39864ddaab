// Framing shared by the memory models: a memory command byte, its fixed
// address bytes, then either data bytes from the host or an answer that the
// model builds a piece at a time into a queue.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "sim/rom_device.h"

namespace trelsim {

class MemoryDevice : public RomDevice {
  public:
    MemoryDevice(const DeviceSpec &deviceSpec, const FamilyInfo &family);

    // With a copy that has landed by now but not yet been seen by an event.
    DeviceSpec snapshot() const override;
    // A running copy still hears slots: one may cut its power.
    bool idleUntilReset() const override { return !copy_ && RomDevice::idleUntilReset(); }
    bool awaitsRomCommand(Speed busSpeed) const override { return !copy_ && RomDevice::awaitsRomCommand(busSpeed); }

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

    // Copies count bytes to data memory from address on, taking the copy
    // time of the family's memory type (sim/device_timing.h); meanwhile the
    // device is busy. A device powered from the bus line alone copies a page
    // that needs the strong pull-up only on the pull-up's current: the pull-up
    // must come on before any other bus event, the copy time counts from that
    // moment, and the pull-up must stay on for all of it. While the line is
    // idle between the command and the pull-up the copy waits, however long
    // the host (on a served port, the client and the serving thread) takes
    // to switch it on. A lost copy changes nothing and leaves the device
    // silent. An armed power-failure fault lands a prefix at once instead.
    // False when nothing was started: the fault struck, or another copy is
    // still running.
    bool startCopy(std::size_t address, const uint8_t *bytes, std::size_t count);
    // What else a landing copy changes in the device's description (the
    // page it went to starts at pageStart).
    virtual void copyLanded(DeviceSpec &into, std::size_t pageStart) const {
        (void)into;
        (void)pageStart;
    }

  private:
    struct RunningCopy {
        std::size_t address;
        std::vector<uint8_t> bytes;
        uint64_t copyNs;
        uint64_t doneAt;  // bus time it lands, counted from its start: the command, or the pull-up it waits for
        bool needsPullup;
        bool pulledUp = false;
    };

    void beginMemoryCommand() override;
    void memoryByteReceived(uint8_t byte) override;
    uint8_t nextMemoryByte() override;
    void lineEvent(LineEvent event) override;
    bool busy() const override;
    // Lands the running copy once its time has passed.
    void settleCopy();
    void landCopy(DeviceSpec &into) const;
    // A copy that has not started yet for want of the strong pull-up.
    bool awaitsPullup() const;

    std::size_t dataSize_;
    std::size_t statusSize_;
    bool haveCommand_ = false;
    uint8_t command_ = 0;
    uint8_t header_[4] = {};
    int headerCount_ = 0;
    std::deque<uint8_t> out_;
    std::optional<RunningCopy> copy_;
};

}  // namespace trelsim
