#include "network/scratchpad.h"

#include "dispatch/check_codes.h"
#include "dispatch/current_device.h"
#include "dispatch/memory_types.h"
#include "dispatch/page_format.h"
#include "dispatch/port_records.h"
#include "network/port_checks.h"
#include "network/transfer_block.h"
#include "platform/tick.h"
#include "ravo_driver.h"
#include "trel/commands.h"

namespace ravo {
namespace {

constexpr uint8_t kWholePageEnd = kPageBytes - 1;  // ending offset of a whole-page copy
constexpr uint32_t kEepromOnePageCopyMs = 15;
constexpr uint32_t kEepromCopyMs = 5;
constexpr int kLoggerConfirmationReads = 2;  // type 8 reads two bytes after its copy; the last confirms

// The EEPROM types copy for milliseconds and draw the current of the strong
// pull-up; the others copy at once and confirm in the next read slots.
bool CopiesUnderPullup(int memoryType) { return memoryType == kEepromOnePage || RewritesWholePage(memoryType); }

void EndStrongPullup(int32_t handle) { RavoTrelLevel(handle, RAVO_BUS_SET, RAVO_LEVEL_NORMAL, RAVO_PRIMED_NOW); }

// Sends the copy command. For the EEPROM types the strong pull-up is primed
// to come on right after its last byte, when the device starts to copy, so
// that a device powered by the bus line alone never copies without it; an
// adapter that has no strong pull-up refuses the priming, and the copy is
// then never started (RAVO_E_UNSUPPORTED). lastEcho gets what the last byte read back.
int32_t SendCopyCommand(int32_t handle, int memoryType, TransferBlock &block, uint8_t &lastEcho) {
    if (!CopiesUnderPullup(memoryType)) {
        const int32_t sent = block.send(handle);
        lastEcho = block.at(block.length() - 1);
        return sent;
    }
    const uint8_t last = block.at(block.length() - 1);
    block.dropLast();
    const int32_t sent = block.send(handle);
    if (sent < 0) return sent;
    const int32_t primed = RavoTrelLevel(handle, RAVO_BUS_SET, RAVO_LEVEL_STRONG_PULLUP, RAVO_PRIMED_AFTER_BYTE);
    if (primed < 0) return primed;
    const int32_t echo = RavoTouchByte(handle, last);
    if (echo < 0) return echo;
    lastEcho = static_cast<uint8_t>(echo);
    return 1;
}

// Holds the strong pull-up that came on with the copy for its time.
void WaitForCopy(int32_t handle, int memoryType) {
    platform::SleepMs(memoryType == kEepromOnePage ? kEepromOnePageCopyMs : kEepromCopyMs);
    EndStrongPullup(handle);
}

bool SameBytes(const uint8_t *a, const uint8_t *b, int count) {
    for (int i = 0; i < count; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Types 7 and 8 answer the scratchpad write with a CRC-16 of command,
// address and the 32 bytes.
int32_t CheckWholePageWrite(int32_t handle, void *buffer, PortRecord &record, const TransferBlock &block,
                            int start, uint8_t ta1, uint8_t ta2) {
    for (int i = 0; i < kCrc16Bytes; ++i) AccumulateCrc16(handle, buffer, block.at(start + 3 + kPageBytes + i));
    const bool echoed =
        block.at(start) == kWriteScratchpad && block.at(start + 1) == ta1 && block.at(start + 2) == ta2;
    return Load16(record.crc16Acc) == kCrc16Residue && echoed ? 1 : RAVO_E_CHECK;
}

// The other types: read the scratchpad back and compare it with the image.
int32_t ReadBackScratchpad(int32_t handle, const CurrentDevice &device, const uint8_t *image, int length, uint8_t ta1,
                           uint8_t ta2) {
    const bool shortAddress = device.family.memoryType == kEepromOnePage;
    TransferBlock block;
    block.startSelected(device.rom);
    block.append(kReadScratchpad);
    const int start = block.length();
    if (shortAddress) block.append(ta1);
    else block.appendRepeated(kReadSlots, 3);  // TA1, TA2, ending offset
    const int dataStart = block.length();
    block.appendRepeated(kReadSlots, length);
    const int32_t sent = block.send(handle);
    if (sent < 0) return sent;
    bool same = block.at(start) == ta1 && SameBytes(block.data() + dataStart, image, length);
    if (!shortAddress) same = same && block.at(start + 1) == ta2 && block.at(start + 2) + 1 == length;
    return same ? 1 : RAVO_E_TRANSFER;
}

// Type 5: sends command and the one address byte ta1 to the selected device
// and takes the 32 bytes it answers. The failure of the transfer, else
// RAVO_OK with the echoed address byte.
int32_t ReadPageAfterCommand(int32_t handle, const CurrentDevice &device, uint8_t command, uint8_t ta1, uint8_t &echo,
                             uint8_t bytes[kPageBytes]) {
    TransferBlock block;
    block.startSelected(device.rom);
    block.append(command);
    block.append(ta1);
    const int start = block.length();
    block.appendRepeated(kReadSlots, kPageBytes);
    const int32_t sent = block.send(handle);
    if (sent < 0) return sent;
    echo = block.at(start - 1);
    for (int i = 0; i < kPageBytes; ++i) bytes[i] = block.at(start + i);
    return 1;
}

// Type 5 keeps the scratchpad it copies, to compare with the page afterwards.
int32_t ReadWholeScratchpad(int32_t handle, const CurrentDevice &device, uint8_t ta1, uint8_t saved[kPageBytes]) {
    uint8_t echo = 0;
    const int32_t read = ReadPageAfterCommand(handle, device, kReadScratchpad, ta1, echo, saved);
    if (read != 1) return read;
    return echo == ta1 ? 1 : RAVO_E_CHECK;
}

// Type 5: once the copy is done the page must read as the scratchpad did.
int32_t FinishOnePageCopy(int32_t handle, const CurrentDevice &device, uint8_t ta1, const uint8_t saved[kPageBytes]) {
    uint8_t echo = 0;
    uint8_t page[kPageBytes];
    if (ReadPageAfterCommand(handle, device, kReadMemory, ta1, echo, page) != 1) return RAVO_E_CHECK;
    return SameBytes(page, saved, kPageBytes) ? 1 : RAVO_E_CHECK;
}

// Types 7 and 8 confirm once the copy is done: the last of the bytes read
// then (one for type 7, two for type 8).
int32_t ReadCopyConfirmation(int32_t handle, int memoryType, uint8_t &last) {
    TransferBlock block;
    block.startContinued();
    block.appendRepeated(kReadSlots, memoryType == kLoggerMemory ? kLoggerConfirmationReads : 1);
    const int32_t sent = block.send(handle);
    if (sent < 0) return sent;
    last = block.at(block.length() - 1);
    return 1;
}

bool CopyConfirmed(int memoryType, uint8_t last) {
    const uint8_t high = last >> 4;
    if (memoryType == kNvram) return high == 0;
    if (memoryType == kNvramCounters || RewritesWholePage(memoryType)) return high == 0xA || high == 0x5;
    return false;
}

}  // namespace

int32_t WriteScratchpadVerified(int32_t handle, void *buffer, const uint8_t *image, uint8_t page, int length) {
    PortRecord *record = FindPortRecord(handle, buffer);
    if (record == nullptr) return RAVO_E_SESSION;
    const uint16_t kept = Load16(record->crc16Acc);
    CurrentDevice device;
    const int32_t loaded = ReadCurrentDevice(handle, buffer, device);
    if (loaded != 1) return loaded;
    const int type = device.family.memoryType;
    const uint8_t ta1 = PageTa1(page), ta2 = PageTa2(page);

    TransferBlock block;
    if (SelectionPrefix(handle, buffer, record->autoOverdrive, device.family.overdriveCapable, device.rom, block) != 1)
        return RAVO_E_TRANSFER;
    const int start = block.length();
    block.append(kWriteScratchpad);
    block.append(ta1);
    if (type != kEepromOnePage) block.append(ta2);
    block.appendBytes(image, length);
    if (RewritesWholePage(type)) {
        // Pad to the page, then the device's CRC-16.
        block.appendRepeated(kReadSlots, kPageBytes + kCrc16Bytes - length);
        Store16(record->crc16Acc, 0);
        for (int i = 0; i < 3 + kPageBytes; ++i) AccumulateCrc16(handle, buffer, block.at(start + i));
    }
    const int32_t sent = block.send(handle);
    if (sent < 0) return sent;

    const int32_t verified = RewritesWholePage(type)
                                 ? CheckWholePageWrite(handle, buffer, *record, block, start, ta1, ta2)
                                 : ReadBackScratchpad(handle, device, image, length, ta1, ta2);
    if (verified != 1) return verified;
    Store16(record->crc16Acc, kept);
    return 1;
}

int32_t CommitScratchpad(int32_t handle, void *buffer, uint8_t page, int length) {
    if (FindPortRecord(handle, buffer) == nullptr) return RAVO_E_SESSION;
    CurrentDevice device;
    const int32_t loaded = ReadCurrentDevice(handle, buffer, device);
    if (loaded != 1) return loaded;
    const int type = device.family.memoryType;
    const uint8_t ta1 = PageTa1(page), ta2 = PageTa2(page);

    uint8_t saved[kPageBytes];
    if (type == kEepromOnePage) {
        const int32_t read = ReadWholeScratchpad(handle, device, ta1, saved);
        if (read != 1) return read;
    }

    TransferBlock block;
    block.startSelected(device.rom);
    block.append(type == kNvramCounters ? kCopyScratchpadWithCounters : kCopyScratchpad);
    const int start = block.length();
    int endOffset = length - 1;
    if (type == kEepromOnePage) {
        block.append(kCopyConfirmation);
    } else if (RewritesWholePage(type)) {
        endOffset = kWholePageEnd;
        block.append(ta1);
        block.append(ta2);
        block.append(kWholePageEnd);
    } else {
        block.append(ta1);
        block.append(ta2);
        block.append(static_cast<uint8_t>(endOffset));
        block.append(kReadSlots);
    }
    uint8_t last = kReadSlots;
    const int32_t sent = SendCopyCommand(handle, type, block, last);
    if (sent < 0) return sent;

    // A copy command the device did not echo: no wait for a copy that may
    // not have started.
    const bool echoed = type == kEepromOnePage
                            ? last == kCopyConfirmation
                            : block.at(start) == ta1 && block.at(start + 1) == ta2 &&
                                  (RewritesWholePage(type) ? last : block.at(start + 2)) == endOffset;
    if (!echoed) {
        if (CopiesUnderPullup(type)) EndStrongPullup(handle);
        return RAVO_E_TRANSFER;
    }
    if (CopiesUnderPullup(type)) WaitForCopy(handle, type);
    if (type == kEepromOnePage) return FinishOnePageCopy(handle, device, ta1, saved);
    if (RewritesWholePage(type)) {
        const int32_t confirmed = ReadCopyConfirmation(handle, type, last);
        if (confirmed < 0) return confirmed;
    }
    return CopyConfirmed(type, last) ? 1 : RAVO_E_CHECK;
}

}  // namespace ravo
