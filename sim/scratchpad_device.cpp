#include "sim/scratchpad_device.h"

#include "sim/crc.h"

namespace trelsim {

namespace {
constexpr uint8_t kReadMemory = 0xF0;
constexpr uint8_t kWriteScratchpad = 0x0F;
constexpr uint8_t kReadScratchpad = 0xAA;
constexpr uint8_t kCopyScratchpad = 0x55;
constexpr uint8_t kCopyAndCount = 0x5A;
constexpr uint8_t kReadPages = 0xA5;
constexpr int kScratchpadLength = 32;
constexpr std::size_t kPagesOfPagedEeprom = 256;
}  // namespace

ScratchpadDevice::ScratchpadDevice(const DeviceSpec &deviceSpec, const FamilyInfo &family) : MemoryDevice(deviceSpec, family) {
    scratchpad_.fill(0xFF);
}

uint8_t ScratchpadDevice::copyCommand() const {
    return family().memoryType == MemoryType::CounterPages ? kCopyAndCount : kCopyScratchpad;
}

bool ScratchpadDevice::sendsCrcAfterPageWrite() const {
    return family().memoryType == MemoryType::Eeprom || family().memoryType == MemoryType::EepromPaged;
}

bool ScratchpadDevice::hasPageRead() const {
    return family().memoryType == MemoryType::CounterPages || family().memoryType == MemoryType::EepromPaged;
}

// Paged EEPROM answers page reads for every page number a byte can hold;
// pages past its data memory read erased.
std::size_t ScratchpadDevice::readablePages() const {
    return family().memoryType == MemoryType::EepromPaged ? kPagesOfPagedEeprom : family().pages;
}

int ScratchpadDevice::headerLength(uint8_t command) const {
    if (command == kReadMemory || command == kWriteScratchpad) return 2;
    if (command == kReadScratchpad) return 0;
    if (command == copyCommand()) return 3;
    if (command == kReadPages && hasPageRead()) return 2;
    return kUnknownCommand;
}

void ScratchpadDevice::commandReady() {
    answer_ = Answer::None;
    switch (command()) {
        case kReadMemory:
            answer_ = Answer::Memory;
            cursor_ = targetAddress();
            sendBytes();
            return;
        case kWriteScratchpad:
            startScratchpadWrite();
            return;
        case kReadScratchpad:
            queueScratchpad();
            sendBytes();
            return;
        case kReadPages:
            answer_ = Answer::Pages;
            cursor_ = targetAddress();
            firstPage_ = true;
            sendBytes();
            return;
        default:
            copyScratchpad();
            return;
    }
}

void ScratchpadDevice::startScratchpadWrite() {
    ta1_ = header(0);
    ta2_ = header(1);
    writeOffset_ = ta1_ % kScratchpadLength;
    endingOffset_ = static_cast<uint8_t>(writeOffset_);
    scratchpadValid_ = false;
    crc_ = Crc16Step(Crc16Step(Crc16Step(0, kWriteScratchpad), ta1_), ta2_);
}

// Data for the scratchpad; bytes past its end are dropped. EEPROM pages
// answer a write that reaches the end of the page with its CRC-16.
void ScratchpadDevice::dataByteReceived(uint8_t byte) {
    if (command() != kWriteScratchpad || writeOffset_ >= kScratchpadLength) return;
    scratchpad_[static_cast<std::size_t>(writeOffset_)] = byte;
    endingOffset_ = static_cast<uint8_t>(writeOffset_);
    scratchpadValid_ = true;
    crc_ = Crc16Step(crc_, byte);
    if (++writeOffset_ == kScratchpadLength && sendsCrcAfterPageWrite()) {
        queueCrc16(crc_);
        sendBytes();
    }
}

void ScratchpadDevice::queueScratchpad() {
    queue(ta1_);
    queue(ta2_);
    queue(endingOffset_);
    if (!scratchpadValid_) return;
    for (int offset = ta1_ % kScratchpadLength; offset <= endingOffset_; ++offset) {
        queue(scratchpad_[static_cast<std::size_t>(offset)]);
    }
}

// The copy goes ahead only when the host repeats the address and ending
// offset of the last write; once it is done the device confirms in the read
// slots (busy until then).
void ScratchpadDevice::copyScratchpad() {
    if (!scratchpadValid_ || header(0) != ta1_ || header(1) != ta2_ || header(2) != endingOffset_) {
        beSilent();
        return;
    }
    const std::size_t start = ta1_ % kScratchpadLength;
    if (!startCopy(targetAddress(), scratchpad_.data() + start, endingOffset_ - start + 1)) return;
    answer_ = Answer::CopyConfirm;
    confirmPhase_ = false;
    sendBytes();
}

void ScratchpadDevice::copyLanded(DeviceSpec &into, std::size_t pageStart) const {
    if (family().memoryType == MemoryType::CounterPages) ++into.counters[static_cast<uint8_t>(pageStart / pageLength())];
}

void ScratchpadDevice::refill() {
    switch (answer_) {
        case Answer::Memory:
            queue(memoryAt(cursor_++));
            return;
        case Answer::CopyConfirm:
            // NVRAM confirms with zero bits, the other types with alternating bits.
            if (family().memoryType == MemoryType::Nvram) {
                queue(0x00);
            } else {
                queue(confirmPhase_ ? 0x55 : 0xAA);
                confirmPhase_ = !confirmPhase_;
            }
            return;
        case Answer::Pages:
            queueNextPage();
            return;
        default:
            return;
    }
}

uint32_t ScratchpadDevice::counterOf(std::size_t page) const {
    const auto found = spec_.counters.find(static_cast<uint8_t>(page));
    return found == spec_.counters.end() ? 0 : found->second;
}

// The rest of the page at the cursor (type 6 adds the page counter and four
// zero bytes) and a CRC-16 that covers command and address on the first page
// and the page's own bytes on the following ones.
void ScratchpadDevice::queueNextPage() {
    const std::size_t page = cursor_ / pageLength();
    if (page >= readablePages()) return;
    uint16_t crc = 0;
    auto put = [&](uint8_t byte) {
        crc = Crc16Step(crc, byte);
        queue(byte);
    };
    if (firstPage_) {
        crc = Crc16Step(Crc16Step(Crc16Step(0, kReadPages), header(0)), header(1));
        firstPage_ = false;
    }
    const std::size_t pageEnd = (page + 1) * pageLength();
    for (; cursor_ < pageEnd; ++cursor_) put(memoryAt(cursor_));
    if (family().memoryType == MemoryType::CounterPages) {
        const uint32_t counter = counterOf(page);
        for (int shift = 0; shift < 32; shift += 8) put(static_cast<uint8_t>(counter >> shift));
        for (int zero = 0; zero < 4; ++zero) put(0x00);
    }
    queueCrc16(crc);
}

}  // namespace trelsim
