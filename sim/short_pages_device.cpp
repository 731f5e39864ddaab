// Memory type 9: 8-byte pages read with a CRC-16 per page.
#include "sim/crc.h"
#include "sim/memory_device.h"
#include "sim/memory_models.h"

namespace trelsim {

namespace {

constexpr uint8_t kReadPages = 0xAA;

class ShortPagesDevice : public MemoryDevice {
  public:
    using MemoryDevice::MemoryDevice;

  private:
    int headerLength(uint8_t command) const override { return command == kReadPages ? 2 : kUnknownCommand; }

    void commandReady() override {
        cursor_ = targetAddress();
        firstPage_ = true;
        sendBytes();
    }

    // The rest of the page at the cursor and its CRC-16, which on the first
    // page also covers the command and address.
    void refill() override {
        if (cursor_ >= dataSize()) return;
        uint16_t crc = 0;
        if (firstPage_) {
            crc = Crc16Step(Crc16Step(Crc16Step(0, kReadPages), header(0)), header(1));
            firstPage_ = false;
        }
        const std::size_t pageEnd = (cursor_ / pageLength() + 1) * pageLength();
        for (; cursor_ < pageEnd; ++cursor_) {
            crc = Crc16Step(crc, memoryAt(cursor_));
            queue(memoryAt(cursor_));
        }
        queueCrc16(crc);
    }

    std::size_t cursor_ = 0;
    bool firstPage_ = true;
};

}  // namespace

std::unique_ptr<ModelDevice> MakeShortPagesDevice(const DeviceSpec &deviceSpec, const FamilyInfo &family) {
    return std::make_unique<ShortPagesDevice>(deviceSpec, family);
}

}  // namespace trelsim
