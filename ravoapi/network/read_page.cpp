// Reading one whole page of a device with the device's own check code.
#include "dispatch/check_codes.h"
#include "dispatch/current_device.h"
#include "dispatch/device_check.h"
#include "dispatch/memory_types.h"
#include "dispatch/page_format.h"
#include "network/network_defaults.h"
#include "network/port_checks.h"
#include "network/transfer_block.h"
#include "trel/commands.h"

namespace ravo {
namespace {

bool ServesPageRead(int memoryType) {
    return IsEpromMemory(memoryType) || memoryType == kNvramCounters || memoryType == kLoggerMemory ||
           memoryType == kShortPages;
}

// For logger memory the limit is fixed, whatever the mode or the family's own page counts.
int HighestPage(const RavoFamilyProperties &family, int16_t mode) {
    if (family.memoryType == kLoggerMemory) return kDevicePages - 1;
    return mode == kStatusMemory ? family.maxStatusPage : family.maxPage;
}

// Data bytes a page read of these types delivers.
int PageReadBytes(int memoryType) {
    // CRC-8 and redirection types must be handled before this is called, as any type not named
    // here gets the short page size.
    if (memoryType == kNvramCounters) return kCounterPageBytes;
    return memoryType == kLoggerMemory ? kPageBytes : kShortPageBytes;
}

// The returned bytes of a page read, at the positions where the command
// started, fed into the port's accumulators.
class PageReply {
  public:
    PageReply(int32_t handle, void *buffer, PortRecord &record, const TransferBlock &block, int start)
        : handle_(handle), buffer_(buffer), record_(record), block_(block), position_(start) {}

    // Offsets count from the cursor, which crc8Over and crc16Over move, so echo and redirection
    // bytes must be fetched before the first check.
    uint8_t at(int offset) const { return block_.at(position_ + offset); }

    // Feeds count bytes from the cursor into the CRC-8 (starting at 0) and
    // moves on; true when the accumulator ends at 0.
    bool crc8Over(int count, uint8_t *copy = nullptr) {
        record_.crc8Acc = 0;
        for (int i = 0; i < count; ++i) {
            const uint8_t byte = block_.at(position_ + i);
            // The last byte is the check code and is not copied: a count of 33 gives 32 data
            // bytes.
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
            // Copying goes on before the check is known, so copy is filled even when the result is
            // false.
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

// Appends the command, the address and exactly as many read slots as CheckStatusPage or
// CheckDataPage will consume for the same type and mode. Changing a count here without its
// counterpart there shifts every later position.
void AppendCommand(TransferBlock &block, int memoryType, int16_t mode, int page) {
    const bool crc8 = ChecksWithCrc8(memoryType);
    const int checkBytes = crc8 ? kCrc8Bytes : kCrc16Bytes;
    if (mode == kStatusMemory) {
        block.append(kReadStatus);
        block.append(StatusA1(page));
        block.append(StatusA2(page));
        if (crc8) block.append(kReadSlots);  // CRC-8 of command and address
        block.appendRepeated(kReadSlots, kStatusPageBytes + checkBytes);
        return;
    }
    if (memoryType == kShortPages) {
        block.append(kReadShortPages);
        // Short pages are addressed by their starting byte, the page number times the page size,
        // with a high byte of 0.
        block.append(static_cast<uint8_t>(kShortPageBytes * page));
        block.append(0x00);
        block.appendRepeated(kReadSlots, kShortPageBytes + kCrc16Bytes);
        return;
    }
    block.append(crc8 ? kReadMemoryCrc8 : kExtendedReadMemory);
    block.append(PageTa1(page));
    block.append(PageTa2(page));
    // CRC-8 types answer with two check codes, one after the address and one after the data.
    if (crc8) block.appendRepeated(kReadSlots, kCrc8Bytes + kPageBytes + kCrc8Bytes);
    else if (SendsRedirectionFirst(memoryType))
        block.appendRepeated(kReadSlots, kRedirectionFrameBytes + kPageBytes + kCrc16Bytes);
    else block.appendRepeated(kReadSlots, PageReadBytes(memoryType) + kCrc16Bytes);
}

bool AddressEchoed(const PageReply &reply, uint8_t a1, uint8_t a2) { return reply.at(1) == a1 && reply.at(2) == a2; }

// Checks a data page by the type's layout and returns its data byte count. One more byte follows
// the data in out, the redirected page or 0, so out must have room for a page plus one.
int32_t CheckDataPage(PageReply &reply, int memoryType, int page, uint8_t *out) {
    // Compared while the cursor still stands at the command.
    const bool echoed = AddressEchoed(reply, PageTa1(page), PageTa2(page));
    if (ChecksWithCrc8(memoryType)) {
        const bool checked = reply.crc8Over(kCommandBytes + kCrc8Bytes) && echoed;
        if (!checked || !reply.crc8Over(kPageBytes + kCrc8Bytes, out)) return RAVO_E_CHECK;
        out[kPageBytes] = 0;
        return kPageBytes;
    }
    if (SendsRedirectionFirst(memoryType)) {
        // Fetched now because the next check moves the cursor past it.
        const uint8_t redirection = reply.at(kCommandBytes);
        if (!reply.crc16Over(kCommandBytes + kRedirectionFrameBytes) || !echoed ||
            !reply.crc16Over(kPageBytes + kCrc16Bytes, out, 0, kPageBytes))
            return RAVO_E_CHECK;
        // Complemented, 0xFF becomes 0 for a page that stands where it is, and 0xFB becomes page
        // 4.
        out[kPageBytes] = static_cast<uint8_t>(~redirection);
        return kPageBytes;
    }
    // The other types: one check code over command, address and data.
    const int n = PageReadBytes(memoryType);
    // The copy window skips the command and address bytes and stops short of the check code.
    if (!reply.crc16Over(kCommandBytes + n + kCrc16Bytes, out, kCommandBytes, n)) return RAVO_E_CHECK;
    out[n] = 0;
    return n;
}

// Works as CheckDataPage does, but writes no extra byte after the data. CRC-8 types check the
// command part and the data separately; the others use one CRC-16 over both.
int32_t CheckStatusPage(PageReply &reply, int memoryType, int page, uint8_t *out) {
    const bool echoed = AddressEchoed(reply, StatusA1(page), StatusA2(page));
    if (ChecksWithCrc8(memoryType)) {
        const bool checked = reply.crc8Over(kCommandBytes + kCrc8Bytes) && echoed;
        if (!checked || !reply.crc8Over(kStatusPageBytes + kCrc8Bytes, out)) return RAVO_E_CHECK;
        return kStatusPageBytes;
    }
    if (!reply.crc16Over(kCommandBytes + kStatusPageBytes + kCrc16Bytes, out, kCommandBytes, kStatusPageBytes) ||
        !echoed)
        return RAVO_E_CHECK;
    return kStatusPageBytes;
}

}  // namespace

// Selects the device, sends command and read slots as one block, and checks the reply by type and
// mode. The page is addressed anew on every call. Returns the number of data bytes or a failure
// code; after a failed check out may already hold unverified bytes.
int32_t DefaultExtendedReadPage(int32_t handle, void *buffer, int16_t page, uint8_t *out, int16_t mode) {
    PortRecord *record = nullptr;
    const int32_t ready = CheckPort(handle, buffer, &record);
    if (ready != RAVO_OK) return ready;
    RavoFamilyProperties family{};
    if (!ReadFamilyProperties(handle, buffer, family)) return RAVO_E_NOT_SERVED;
    uint8_t rom[kRomBytes];
    ReadCurrentRom(handle, buffer, rom);
    if (CheckDevice(handle, buffer, kCheckRead, &family) != 1 || !ServesPageRead(family.memoryType))
        return RAVO_E_NOT_SERVED;
    if (mode != kDataMemory && mode != kStatusMemory) return RAVO_E_NOT_SERVED;
    // Page numbers start at 0 and the highest page is included.
    if (page < 0 || page > HighestPage(family, mode)) return RAVO_E_TRANSFER;

    TransferBlock block;
    if (SelectionPrefix(handle, buffer, record->autoOverdrive, family.overdriveCapable, rom, block) != 1)
        return RAVO_E_TRANSFER;
    // Only EPROM types have status pages to read.
    if (mode == kStatusMemory && !IsEpromMemory(family.memoryType)) return RAVO_E_NOT_SERVED;
    const int commandStart = block.length();
    AppendCommand(block, family.memoryType, mode, page);
    const int32_t sent = block.send(handle);
    if (sent < 0) return sent;

    // The reply is read from the command on, past any selection bytes in the block.
    PageReply reply(handle, buffer, *record, block, commandStart);
    return mode == kStatusMemory ? CheckStatusPage(reply, family.memoryType, page, out)
                               : CheckDataPage(reply, family.memoryType, page, out);
}

}  // namespace ravo
