// Reading a length-prefixed, CRC-16-protected packet that starts at byte 0
// of a page and may run over consecutive pages; a read that continues the
// device's output may take the pages of a chain ahead (read_ahead.h).
#include <cstring>

#include "dispatch/check_codes.h"
#include "dispatch/current_device.h"
#include "dispatch/device_check.h"
#include "dispatch/eprom_status.h"
#include "dispatch/memory_types.h"
#include "dispatch/page_format.h"
#include "network/network_defaults.h"
#include "network/port_checks.h"
#include "network/read_ahead.h"
#include "network/transfer_block.h"
#include "ravo_driver.h"
#include "trel/commands.h"

namespace ravo {
namespace {

// Command, address and the redirection frame of the first page.
constexpr int kAddressedFrameBytes = kCommandBytes + kRedirectionFrameBytes;
// lastReadPage of a read that no following read may continue.
constexpr uint8_t kNoPageRead = 0xFF;

// The command and address bytes that start a packet read.
void AppendReadCommand(TransferBlock &block, int memoryType, int page) {
    block.append(SendsRedirectionFirst(memoryType) ? kExtendedReadMemory : kReadMemory);
    block.append(PageTa1(page));
    // The one-page EEPROM takes a single address byte.
    if (memoryType != kEepromOnePage) block.append(PageTa2(page));
    if (ChecksWithCrc8(memoryType)) block.append(kReadSlots);  // CRC-8 of command and address
}

// Accumulates the packet's CRC-16 and collects its bytes page by page.
class PacketAssembly {
  public:
    PacketAssembly(int32_t handle, void *buffer, PortRecord &record, uint8_t *out, int16_t maxLength)
        : handle_(handle), buffer_(buffer), record_(record), out_(out), maxLength_(maxLength) {}

    // Takes one page's 32 data bytes; 1 = more pages needed, 0 = packet
    // complete, else a failure code.
    int32_t takePage(const uint8_t *data, int page) {
        int position = 0;
        if (first_) {
            first_ = false;
            // The CRC starts from the number of the packet's first page, not from 0, so a packet
            // whose check code was made for another page fails the residue test. Later pages carry
            // the sum on.
            Store16(record_.crc16Acc, static_cast<uint16_t>(page));
            length_ = data[0];
            AccumulateCrc16(handle_, buffer_, data[0]);
            position = 1;
            // The mark means that a second byte holds the rest of the length, added to
            // kLongLengthBase; both bytes enter the CRC.
            if (length_ == kLongLengthMark) {
                length_ = kLongLengthBase + data[1];
                AccumulateCrc16(handle_, buffer_, data[1]);
                position = 2;
            }
            // Both limits are tested before a byte reaches out_. A length no packet can have is a
            // transfer failure; a possible one that exceeds the caller's room is reported as too
            // long.
            if (length_ > kMaxPacketLength) return RAVO_E_TRANSFER;
            if (length_ > maxLength_) return RAVO_E_TOO_LONG;
        }
        // The two check bytes are consumed like data but not copied, and may fall on the next
        // page. With a one-byte length of 40, the first page gives 31 data bytes and the second 9
        // more plus the check bytes, so taken_ ends at 42.
        for (; position < kPageBytes && taken_ < length_ + kCrc16Bytes; ++position, ++taken_) {
            if (taken_ < length_) out_[taken_] = data[position];
            AccumulateCrc16(handle_, buffer_, data[position]);
        }
        if (taken_ < length_ + kCrc16Bytes) return 1;
        return Load16(record_.crc16Acc) == kCrc16Residue ? 0 : RAVO_E_TRANSFER;
    }

    int length() const { return length_; }

  private:
    int32_t handle_;
    void *buffer_;
    PortRecord &record_;
    uint8_t *out_;
    int16_t maxLength_;
    bool first_ = true;
    int length_ = 0;
    // Data and check bytes consumed so far, without the length bytes.
    int taken_ = 0;
};

// Restarts the port's only CRC-16 accumulator, so a caller in the middle of a packet must save its
// sum first.
uint16_t Crc16Over(int32_t handle, void *buffer, PortRecord &record, const uint8_t *bytes, int count) {
    Store16(record.crc16Acc, 0);
    uint16_t value = 0;
    for (int i = 0; i < count; ++i) value = AccumulateCrc16(handle, buffer, bytes[i]);
    return value;
}

// Types 3 and 4 send a redirection byte with its CRC-16 in front of every
// page and a CRC-16 after its data. RAVO_OK when the page stands where it is.
int32_t CheckFramedPage(int32_t handle, void *buffer, PortRecord &record, const uint8_t *frame, int page,
                        uint8_t *out) {
    // The packet's running CRC shares the accumulator with the frame checks below. It is set aside
    // here and put back once the page passes; failures end the read and need no restoring.
    const uint16_t kept = Load16(record.crc16Acc);
    if (Crc16Over(handle, buffer, record, frame, kRedirectionFrameBytes) != kCrc16Residue) return RAVO_E_CHECK;
    if (frame[0] != kNotRedirected) {
        // The redirection byte is the complement of the target page: 0xFB puts 4 in out[0].
        out[0] = static_cast<uint8_t>(~frame[0]);
        // The whole page has already been clocked out, so a later read may still continue with the
        // page after it.
        record.lastReadPage = static_cast<uint8_t>(page);
        return RAVO_E_REDIRECTED;
    }
    const uint8_t *data = frame + kRedirectionFrameBytes;
    if (Crc16Over(handle, buffer, record, data, kPageBytes + kCrc16Bytes) != kCrc16Residue) return RAVO_E_CHECK;
    Store16(record.crc16Acc, kept);
    return 1;
}

// Checks of the first, addressed page: address echo and, by type, the
// check code of command and address.
int32_t CheckAddressedPage(int32_t handle, void *buffer, PortRecord &record, const TransferBlock &block,
                           int commandStart, int memoryType, int page, uint8_t *out) {
    const uint8_t *command = block.data() + commandStart;
    const bool echoed = command[1] == PageTa1(page) && (memoryType == kEepromOnePage || command[2] == PageTa2(page));
    if (ChecksWithCrc8(memoryType)) {
        // Command, two address bytes and their CRC-8 must bring the accumulator to 0.
        record.crc8Acc = 0;
        for (int i = 0; i < 4; ++i) AccumulateCrc8(handle, buffer, command[i]);
        if (record.crc8Acc != 0) return RAVO_E_CHECK;
    }
    if (SendsRedirectionFirst(memoryType)) {
        if (Crc16Over(handle, buffer, record, command, kAddressedFrameBytes) != kCrc16Residue || !echoed)
            return RAVO_E_CHECK;
        // The page's data must pass its own CRC-16 before a redirection is reported.
        const uint8_t *data = command + kAddressedFrameBytes;
        if (Crc16Over(handle, buffer, record, data, kPageBytes + kCrc16Bytes) != kCrc16Residue) return RAVO_E_CHECK;
        if (command[3] != kNotRedirected) {
            out[0] = static_cast<uint8_t>(~command[3]);
            record.lastReadPage = static_cast<uint8_t>(page);
            return RAVO_E_REDIRECTED;
        }
        // The accumulator needs no restoring here, because takePage starts the packet's sum afresh
        // on the first page.
        return 1;
    }
    return memoryType == kEepromOnePage || echoed ? 1 : RAVO_E_CHECK;
}

// Type 2 keeps the redirection bytes of its pages in status page 0.
int32_t CheckStatusRedirection(int32_t handle, void *buffer, int page, uint8_t *out) {
    uint8_t status[kPageReadBufferBytes];
    const int32_t read = RavoExtendedReadPage(handle, buffer, 0, status, kStatusMemory);
    if (read <= 0) return read;
    const int offset = kSmallStatusRedirectionAddress + page;
    // The bound keeps the index inside the single status page that was read.
    if (offset < kStatusPageBytes && status[offset] != kNotRedirected) {
        out[0] = static_cast<uint8_t>(~status[offset]);
        return RAVO_E_REDIRECTED;
    }
    return 1;
}

// The bytes the device sends for a page: the redirection frame, 32 data
// bytes and their CRC-16 for types 3 and 4, the 32 data bytes otherwise.
int PageStreamBytes(int memoryType) {
    return SendsRedirectionFirst(memoryType) ? kRedirectionFrameBytes + kPageBytes + kCrc16Bytes : kPageBytes;
}

// Reads a page that continues the device's output into bytes (its
// PageStreamBytes): from the pages read ahead, or from the bus, where a port
// that reads ahead takes the pages the caller expects to follow along.
int32_t ReadContinuedPage(int32_t handle, const PortRecord &record, const uint8_t rom[kRomBytes], int maxPage,
                          int page, int pageBytes, bool readsAhead, uint8_t *bytes) {
    if (readsAhead && TakeReadAhead(handle, rom, page, pageBytes, bytes)) return 1;
    const int ahead = readsAhead ? PagesToReadAhead(handle, page, record.continueRead, maxPage, pageBytes) : 0;
    uint8_t block[RAVO_MAX_BLOCK_LENGTH];
    const auto length = static_cast<int16_t>((1 + ahead) * pageBytes);
    std::memset(block, kReadSlots, static_cast<size_t>(length));
    if (RavoBlockStream(handle, block, length) < 0) return RAVO_E_TRANSFER;
    if (readsAhead) KeepReadAhead(handle, rom, page, 1 + ahead, pageBytes, block);
    std::memcpy(bytes, block, static_cast<size_t>(pageBytes));
    return 1;
}

}  // namespace

int32_t DefaultReadPacket(int32_t handle, void *buffer, int16_t page, uint8_t *out, int16_t maxLength) {
    PortRecord *record = nullptr;
    const int32_t ready = CheckPort(handle, buffer, &record);
    if (ready != RAVO_OK) return ready;
    RavoFamilyProperties family{};
    if (CheckDevice(handle, buffer, kCheckRead, &family) != 1) return RAVO_E_NOT_SERVED;
    uint8_t rom[kRomBytes];
    if (!ReadCurrentRom(handle, buffer, rom)) return RAVO_E_NOT_SERVED;
    if (page < 0 || page > family.maxPage) return RAVO_E_TRANSFER;
    const int type = family.memoryType;
    const int pageBytes = PageStreamBytes(type);
    const int frame = SendsRedirectionFirst(type) ? kRedirectionFrameBytes : 0;

    const bool readsAhead = HasSearchStep(handle);
    bool continues = !ChecksWithCrc8(type) && page == record->lastReadPage + 1 && record->continueRead != 0;
    if (continues && readsAhead && OutputElsewhere(handle, rom, page)) continues = false;
    TransferBlock block;
    int commandStart = 0;
    if (!continues) {
        if (readsAhead) RestartReadAhead(handle);
        if (ChecksWithCrc8(type)) {
            const int32_t redirection = CheckStatusRedirection(handle, buffer, page, out);
            if (redirection != 1) return redirection;
        }
        if (SelectionPrefix(handle, buffer, record->autoOverdrive, family.overdriveCapable, rom, block) != 1)
            return RAVO_E_TRANSFER;
        if (type < kNvram || type > kLoggerMemory) return RAVO_E_NOT_SERVED;
        commandStart = block.length();
        AppendReadCommand(block, type, page);
    }

    PacketAssembly packet(handle, buffer, *record, out, maxLength);
    bool addressed = !continues;
    uint8_t continued[kRedirectionFrameBytes + kPageBytes + kCrc16Bytes];
    for (;; ++page) {
        if (page > family.maxPage) return RAVO_E_TRANSFER;
        const uint8_t *stream = continued;  // the page's bytes as the device sent them
        if (addressed) {
            const int start = block.length();
            block.appendRepeated(kReadSlots, pageBytes);
            if (block.send(handle) < 0) return RAVO_E_TRANSFER;
            stream = block.data() + start;
        } else if (ReadContinuedPage(handle, *record, rom, family.maxPage, page, pageBytes, readsAhead, continued) !=
                   1) {
            return RAVO_E_TRANSFER;
        }

        int32_t checked = 1;
        if (addressed) checked = CheckAddressedPage(handle, buffer, *record, block, commandStart, type, page, out);
        else if (SendsRedirectionFirst(type)) checked = CheckFramedPage(handle, buffer, *record, stream, page, out);
        if (checked != 1) return checked;
        record->lastReadPage = SendsRedirectionFirst(type) ? static_cast<uint8_t>(page) : kNoPageRead;

        const int32_t taken = packet.takePage(stream + frame, page);
        if (taken < 0) return taken;
        if (taken == 0) {
            record->lastReadPage = static_cast<uint8_t>(page);
            return packet.length();
        }
        addressed = false;
    }
}

}  // namespace ravo
