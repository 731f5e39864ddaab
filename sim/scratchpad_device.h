// Models of the memory types written through a 32-byte scratchpad and a copy
// command: NVRAM (type 1), pages with counters (type 6) and EEPROM pages
// (types 7 and 8).
#pragma once

#include <array>

#include "sim/memory_device.h"

namespace trelsim {

class ScratchpadDevice : public MemoryDevice {
  public:
    ScratchpadDevice(const DeviceSpec &deviceSpec, const FamilyInfo &family);

  private:
    enum class Answer { None, Memory, Scratchpad, CopyConfirm, Pages };

    int headerLength(uint8_t command) const override;
    void commandReady() override;
    void dataByteReceived(uint8_t byte) override;
    void refill() override;
    void copyLanded(DeviceSpec &into, std::size_t pageStart) const override;

    void startScratchpadWrite();
    void queueScratchpad();
    void copyScratchpad();
    void queueNextPage();

    uint8_t copyCommand() const;
    bool sendsCrcAfterPageWrite() const;
    bool hasPageRead() const;
    std::size_t readablePages() const;
    uint32_t counterOf(std::size_t page) const;

    std::array<uint8_t, 32> scratchpad_;
    uint8_t ta1_ = 0;
    uint8_t ta2_ = 0;
    uint8_t endingOffset_ = 0;
    bool scratchpadValid_ = false;  // the last write stored at least one byte

    Answer answer_ = Answer::None;
    std::size_t cursor_ = 0;     // next memory address of a read
    int writeOffset_ = 0;        // next scratchpad offset of a write
    uint16_t crc_ = 0;           // of the command, address and data so far
    bool firstPage_ = true;
    bool confirmPhase_ = false;
};

}  // namespace trelsim
