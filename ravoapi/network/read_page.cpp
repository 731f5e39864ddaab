// Reading one whole page of a device with the device's own check code.
#include "dispatch/check_codes.h"
#include "filestruct/device_check.h"
#include "network/network_defaults.h"
#include "network/port_entry.h"
#include "network/transfer_block.h"

namespace ravo {
namespace {

constexpr int16_t kDataPage = 0;
constexpr int16_t kStatusPage = 1;

bool ServesPageRead(int memoryType) {
    return IsEpromType(memoryType) || memoryType == 6 || memoryType == 8 || memoryType == 9;
}

int HighestPage(const RavoFamilyProperties &family, int16_t mode) {
    if (family.memoryType == 8) return 255;
    return mode == kStatusPage ? family.maxStatusPage : family.maxPage;
}

// The returned bytes of a page read, at the positions where the command
// started, fed into the port's accumulators.
class PageReply {
  public:
    PageReply(int32_t handle, void *buffer, PortRecord &record, const TransferBlock &block, int start)
        : handle_(handle), buffer_(buffer), record_(record), block_(block), position_(start) {}

    uint8_t at(int offset) const { return block_.at(position_ + offset); }

    // Feeds count bytes from the cursor into the CRC-8 (starting at 0) and
    // moves on; true when the accumulator ends at 0.
    bool crc8Over(int count, uint8_t *copy = nullptr) {
        record_.crc8Acc = 0;
        for (int i = 0; i < count; ++i) {
            const uint8_t byte = block_.at(position_ + i);
            if (copy != nullptr && i < count - 1) copy[i] = byte;
            AccumulateCrc8(handle_, buffer_, byte);
        }
        position_ += count;
        return record_.crc8Acc == 0;
    }

    // As crc8Over for the CRC-16, which must end at the receiver's residue;
    // copy takes the data bytes [copyFrom, copyFrom + copyCount).
    bool crc16Over(int count, uint8_t *copy = nullptr, int copyFrom = 0, int copyCount = 0) {
        Store16(record_.crc16Acc, 0);
        uint16_t value = 0;
        for (int i = 0; i < count; ++i) {
            const uint8_t byte = block_.at(position_ + i);
            if (copy != nullptr && i >= copyFrom && i < copyFrom + copyCount) copy[i - copyFrom] = byte;
            value = AccumulateCrc16(handle_, buffer_, byte);
        }
        position_ += count;
        return value == kCrc16Residue;
    }

  private:
    int32_t handle_;
    void *buffer_;
    PortRecord &record_;
    const TransferBlock &block_;
    int position_;
};

void AppendCommand(TransferBlock &block, int memoryType, int16_t mode, int page) {
    if (mode == kStatusPage) {
        block.append(0xAA);
        block.append(StatusA1(page));
        block.append(StatusA2(page));
        if (memoryType == 2) block.append(0xFF);  // CRC-8 of command and address
        block.appendRepeated(0xFF, 8 + (memoryType == 2 ? 1 : 2));
        return;
    }
    switch (memoryType) {
        case 2:
            block.append(0xC3);
            block.append(PageTa1(page));
            block.append(PageTa2(page));
            block.appendRepeated(0xFF, 1 + 32 + 1);
            break;
        case 3:
        case 4:
            block.append(0xA5);
            block.append(PageTa1(page));
            block.append(PageTa2(page));
            block.appendRepeated(0xFF, 3 + 32 + 2);
            break;
        case 6:
        case 8:
            block.append(0xA5);
            block.append(PageTa1(page));
            block.append(PageTa2(page));
            block.appendRepeated(0xFF, (memoryType == 6 ? 40 : 32) + 2);
            break;
        default:  // 9: 8-byte pages
            block.append(0xAA);
            block.append(static_cast<uint8_t>(8 * page));
            block.append(0x00);
            block.appendRepeated(0xFF, 8 + 2);
            break;
    }
}

bool AddressEchoed(const PageReply &reply, uint8_t a1, uint8_t a2) { return reply.at(1) == a1 && reply.at(2) == a2; }

int32_t CheckDataPage(PageReply &reply, int memoryType, int page, uint8_t *out) {
    const bool echoed = AddressEchoed(reply, PageTa1(page), PageTa2(page));
    switch (memoryType) {
        case 2:
            if (!reply.crc8Over(4) || !echoed || !reply.crc8Over(33, out))
                return RAVO_E_CHECK;
            out[32] = 0;
            return 32;
        case 3:
        case 4: {
            const uint8_t redirection = reply.at(3);
            if (!reply.crc16Over(6) || !echoed || !reply.crc16Over(34, out, 0, 32))
                return RAVO_E_CHECK;
            out[32] = static_cast<uint8_t>(~redirection);
            return 32;
        }
        default: {  // 6, 8, 9: one check code over command, address and data
            const int n = memoryType == 6 ? 40 : memoryType == 8 ? 32 : 8;
            if (!reply.crc16Over(3 + n + 2, out, 3, n)) return RAVO_E_CHECK;
            out[n] = 0;
            return n;
        }
    }
}

int32_t CheckStatusPage(PageReply &reply, int memoryType, int page, uint8_t *out) {
    const bool echoed = AddressEchoed(reply, StatusA1(page), StatusA2(page));
    if (memoryType == 2) {
        if (!reply.crc8Over(4) || !echoed || !reply.crc8Over(9, out)) return RAVO_E_CHECK;
        return 8;
    }
    if (!reply.crc16Over(3 + 8 + 2, out, 3, 8) || !echoed) return RAVO_E_CHECK;
    return 8;
}

}  // namespace

int32_t DefaultExtendedReadPage(int32_t handle, void *buffer, int16_t page, uint8_t *out, int16_t mode) {
    PortRecord *record = nullptr;
    const int32_t entered = EnterPort(handle, buffer, &record);
    if (entered != kDone) return entered;
    RavoFamilyProperties family{};
    if (GetFamilySpec(handle, buffer, &family) != 1) return RAVO_E_NOT_SERVED;
    uint8_t rom[kRomLength];
    ReadCurrentRom(handle, buffer, rom);
    if (CheckDevice(handle, buffer, kCheckRead, &family) != 1 || !ServesPageRead(family.memoryType))
        return RAVO_E_NOT_SERVED;
    if (mode != kDataPage && mode != kStatusPage) return RAVO_E_NOT_SERVED;
    if (page < 0 || page > HighestPage(family, mode)) return RAVO_E_TRANSFER;

    TransferBlock block;
    if (SelectionPrefix(handle, buffer, record->autoOverdrive, family.overdriveCapable, rom, block) != 1)
        return RAVO_E_TRANSFER;
    if (mode == kStatusPage && !IsEpromType(family.memoryType)) return RAVO_E_NOT_SERVED;
    const int commandStart = block.length();
    AppendCommand(block, family.memoryType, mode, page);
    const int32_t sent = block.send(handle);
    if (sent < 0) return sent;

    PageReply reply(handle, buffer, *record, block, commandStart);
    return mode == kStatusPage ? CheckStatusPage(reply, family.memoryType, page, out)
                               : CheckDataPage(reply, family.memoryType, page, out);
}

}  // namespace ravo
