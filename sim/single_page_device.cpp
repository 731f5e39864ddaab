// Memory type 5: one 32-byte page behind a scratchpad, addressed by one byte.
#include <array>

#include "sim/memory_device.h"
#include "sim/memory_models.h"

namespace trelsim {

namespace {

constexpr uint8_t kReadMemory = 0xF0;
constexpr uint8_t kWriteScratchpad = 0x0F;
constexpr uint8_t kReadScratchpad = 0xAA;
constexpr uint8_t kCopyScratchpad = 0x55;
constexpr uint8_t kCopyConfirmation = 0xA5;
constexpr std::size_t kScratchpadLength = 32;

// Works as the hooks of MemoryDevice: headerLength() asks for one byte after each known command,
// commandReady() acts on it, then dataByteReceived() stores or refill() supplies bytes from
// cursor_ onward.
class SinglePageDevice : public MemoryDevice {
  public:
    SinglePageDevice(const DeviceSpec &deviceSpec, const FamilyInfo &family) : MemoryDevice(deviceSpec, family) {
        // A scratchpad not yet written reads as 0xFF.
        scratchpad_.fill(0xFF);
    }

  private:
    int headerLength(uint8_t command) const override {
        switch (command) {
            case kReadMemory:
            case kWriteScratchpad:
            case kReadScratchpad:
            case kCopyScratchpad:
                return 1;
            default:
                return kUnknownCommand;
        }
    }

    void commandReady() override {
        cursor_ = header(0);
        switch (command()) {
            case kReadMemory:
            case kReadScratchpad:
                sendBytes();
                return;
            case kWriteScratchpad:
                // The start wraps into the scratchpad, so address 0x25 (37) begins at offset 5 and
                // 27 bytes fit; dataByteReceived() drops what comes after them rather than
                // wrapping again.
                cursor_ %= kScratchpadLength;
                return;
            // Of the commands headerLength() accepts, only the copy is left for this branch. A
            // wrong confirmation byte copies nothing, and the device falls silent either way.
            default:
                // The confirmation byte has arrived as the header; the host
                // reads it back as sent since the device stays passive.
                if (header(0) == kCopyConfirmation) copyScratchpad();
                beSilent();
                return;
        }
    }

    void dataByteReceived(uint8_t byte) override {
        if (command() == kWriteScratchpad && cursor_ < kScratchpadLength) scratchpad_[cursor_++] = byte;
    }

    void refill() override {
        if (command() == kReadMemory) {
            queue(memoryAt(cursor_++));
        } else if (command() == kReadScratchpad) {
            // The read address is not wrapped as the write address is: from offset 32 on, the host
            // gets 0xFF.
            queue(cursor_ < kScratchpadLength ? scratchpad_[cursor_] : 0xFF);
            ++cursor_;
        }
    }

    // The whole page is copied, from address 0, so bytes the host did not write go along with
    // whatever the scratchpad held.
    void copyScratchpad() { startCopy(0, scratchpad_.data(), kScratchpadLength); }

    std::array<uint8_t, kScratchpadLength> scratchpad_;
    std::size_t cursor_ = 0;
};

}  // namespace

std::unique_ptr<ModelDevice> MakeSinglePageDevice(const DeviceSpec &deviceSpec, const FamilyInfo &family) {
    return std::make_unique<SinglePageDevice>(deviceSpec, family);
}

}  // namespace trelsim
