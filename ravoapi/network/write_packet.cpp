// Writing a packet page by page through the device's scratchpad.
#include "dispatch/check_codes.h"
#include "dispatch/device_check.h"
#include "dispatch/memory_types.h"
#include "dispatch/page_format.h"
#include "network/network_defaults.h"
#include "network/port_checks.h"
#include "network/scratchpad.h"

namespace ravo {
namespace {

// Rounds up over length field, data and check bytes. With a one-byte field, 29 data bytes make 32
// and fit one page; 30 make 33 and take two.
int PagesNeeded(int length) {
    const int fieldBytes = length < kLongLengthBase ? 1 : 2;
    return (length + fieldBytes + kCrc16Bytes - 1) / kPageBytes + 1;
}

// Builds the packet's page images in turn: length field, data, then the two
// inverted check bytes, with the CRC-16 carried in the port record.
class PacketImages {
  public:
    PacketImages(int32_t handle, void *buffer, PortRecord &record, const uint8_t *data, int length)
        : handle_(handle), buffer_(buffer), record_(record), data_(data), length_(length) {}

    // Seeds the CRC-16 with the full page number, so the check code depends on where the packet
    // starts as well as on its bytes.
    void startFirst(int page) {
        Store16(record_.crc16Acc, static_cast<uint16_t>(page));
        count_ = 0;
        if (length_ < kLongLengthBase) {
            put(static_cast<uint8_t>(length_));
        } else {
            put(kLongLengthMark);
            put(static_cast<uint8_t>(length_ - kLongLengthBase));
        }
        fill();
    }

    // Only the image restarts. The data position and the running CRC carry on from the previous
    // page, which relies on WriteScratchpadVerified putting crc16Acc back when it succeeds.
    void startNext() {
        count_ = 0;
        fill();
    }

    bool complete() const { return checkBytesPlaced_ == kCrc16Bytes; }
    const uint8_t *image() const { return image_; }
    int size() const { return count_; }

  private:
    void put(uint8_t byte) {
        image_[count_++] = byte;
        AccumulateCrc16(handle_, buffer_, byte);
    }

    void fill() {
        while (count_ < kPageBytes && dataTaken_ < length_) put(data_[dataTaken_++]);
        // The code is taken once the data has run out and kept in a member, because the check
        // bytes can fall on two pages: with a one-byte length field and 30 data bytes, the low
        // byte fills the first page and the high byte is alone on the second.
        if (dataTaken_ == length_ && checkBytesPlaced_ == 0) checkCode_ = Load16(record_.crc16Acc);
        while (count_ < kPageBytes && dataTaken_ == length_ && checkBytesPlaced_ < kCrc16Bytes) {
            const auto checkByte = static_cast<uint8_t>(checkBytesPlaced_ == 0 ? checkCode_ : checkCode_ >> 8);
            // Stored directly and not through put(), so the check bytes stay out of the CRC.
            image_[count_++] = static_cast<uint8_t>(~checkByte);
            ++checkBytesPlaced_;
        }
    }

    int32_t handle_;
    void *buffer_;
    PortRecord &record_;
    const uint8_t *data_;
    int length_;
    uint8_t image_[kPageBytes] = {};
    int count_ = 0;
    int dataTaken_ = 0;
    int checkBytesPlaced_ = 0;
    uint16_t checkCode_ = 0;
};

}  // namespace

int32_t DefaultWritePacket(int32_t handle, void *buffer, int16_t page, const uint8_t *data, int16_t length) {
    PortRecord *record = nullptr;
    const int32_t ready = CheckPort(handle, buffer, &record);
    if (ready != RAVO_OK) return ready;
    RavoFamilyProperties family{};
    if (CheckDevice(handle, buffer, kCheckWrite, &family) != 1) return RAVO_E_NOT_SERVED;
    // The scratchpad sequence does not program EPROM; its bytes go through
    // the program job's own path.
    if (IsEpromMemory(family.memoryType)) return RAVO_E_NOT_SERVED;
    if (length < 0 || length > kMaxPacketLength) return RAVO_E_TRANSFER;
    // Tests the packet's last page before anything is written, so a packet that would run past the
    // end leaves the device untouched.
    if (page < 0 || page + PagesNeeded(length) - 1 > family.maxPage) return RAVO_E_ADDRESS;

    PacketImages images(handle, buffer, *record, data, length);
    images.startFirst(page);
    for (int current = page;; ++current) {
        // The device is addressed by the page within its own range, while the limit above and the
        // CRC seed use the unreduced number.
        const auto pageNumber = static_cast<uint8_t>(current % kDevicePages);
        const int32_t written = WriteScratchpadVerified(handle, buffer, images.image(), pageNumber, images.size());
        if (written != 1) return written;
        const int32_t committed = CommitScratchpad(handle, buffer, pageNumber, images.size());
        // A failure here leaves the pages already committed in place.
        if (committed != 1) return committed;
        if (images.complete()) return length;
        images.startNext();
    }
}

}  // namespace ravo
