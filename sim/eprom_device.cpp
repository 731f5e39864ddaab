// EPROM memory types 2, 3 and 4: pages read with check codes, a status
// memory of protection bits, used marks and redirection bytes, and bytes
// programmed one at a time by a programming pulse, which only clears bits.
#include "sim/crc.h"
#include "sim/device_timing.h"
#include "sim/memory_device.h"
#include "sim/memory_models.h"

namespace trelsim {

namespace {

constexpr uint8_t kReadMemory = 0xF0;
constexpr uint8_t kReadPagesCrc8 = 0xC3;   // memory type 2
constexpr uint8_t kReadPagesCrc16 = 0xA5;  // memory types 3 and 4
constexpr uint8_t kReadStatus = 0xAA;
constexpr uint8_t kProgramMemory = 0x0F;
constexpr uint8_t kProgramStatus = 0x55;

// Status addresses of memory type 3: one bit per page in each block of bit
// flags (0 = set), one redirection byte per page.
constexpr std::size_t kWriteProtectBits = 0;
constexpr std::size_t kRedirectProtectBits = 32;
constexpr std::size_t kRedirectionBytes = 256;
// Memory types 2 and 4 hold the write-protect bits of pages 0 to 3 in status
// byte 0 and the redirection byte of page p at status byte 1 + p.
constexpr std::size_t kSmallRedirectionBytes = 1;
constexpr std::size_t kSmallProtectedPages = 4;

class EpromDevice : public MemoryDevice {
  public:
    using MemoryDevice::MemoryDevice;

  private:
    enum class Answer { None, Memory, Pages, Status, Program, Done };

    bool usesCrc8() const { return family().memoryType == MemoryType::Eprom; }
    bool largeStatus() const { return family().memoryType == MemoryType::EpromLarge; }

    int headerLength(uint8_t command) const override {
        switch (command) {
            case kReadMemory:
            case kReadStatus:
                return 2;
            case kReadPagesCrc8:
                return usesCrc8() ? 2 : kUnknownCommand;
            case kReadPagesCrc16:
                return usesCrc8() ? kUnknownCommand : 2;
            case kProgramMemory:
            case kProgramStatus:
                return 3;
            default:
                return kUnknownCommand;
        }
    }

    void commandReady() override {
        cursor_ = targetAddress();
        firstPiece_ = true;
        switch (command()) {
            case kReadMemory:
                answer_ = Answer::Memory;
                break;
            case kReadStatus:
                answer_ = Answer::Status;
                break;
            case kProgramMemory:
            case kProgramStatus:
                answer_ = Answer::Program;
                armed_ = true;
                break;
            default:
                answer_ = Answer::Pages;
                break;
        }
        sendBytes();
    }

    // The CRC a piece starts with: over command and address bytes on the
    // first piece of an answer, empty on later ones.
    uint16_t startCrc(int headerBytes) {
        uint16_t crc = 0;
        if (!firstPiece_) return crc;
        crc = usesCrc8() ? Crc8Step(0, command()) : Crc16Step(0, command());
        for (int i = 0; i < headerBytes; ++i)
            crc = usesCrc8() ? Crc8Step(static_cast<uint8_t>(crc), header(i)) : Crc16Step(crc, header(i));
        firstPiece_ = false;
        return crc;
    }

    uint16_t step(uint16_t crc, uint8_t byte) const {
        return usesCrc8() ? Crc8Step(static_cast<uint8_t>(crc), byte) : Crc16Step(crc, byte);
    }

    void queueCrc(uint16_t crc) {
        if (usesCrc8()) {
            queue(static_cast<uint8_t>(crc));
        } else {
            queueCrc16(crc);
        }
    }

    void refill() override {
        switch (answer_) {
            case Answer::Memory:
                // Memory type 2 first confirms command and address with a CRC-8.
                if (firstPiece_ && usesCrc8()) {
                    queue(static_cast<uint8_t>(startCrc(2)));
                } else {
                    queue(memoryAt(cursor_++));
                }
                return;
            case Answer::Pages:
                if (usesCrc8()) {
                    queueDataPageCrc8();
                } else {
                    queueDataPageCrc16();
                }
                return;
            case Answer::Status:
                queueStatusPage();
                return;
            case Answer::Program:
                if (firstPiece_) {
                    queueCrc(step(startCrc(2), header(2)));
                } else {
                    // The byte as it reads now, pulse or not; then nothing more.
                    queue(programTarget());
                    armed_ = false;
                    answer_ = Answer::Done;
                }
                return;
            default:
                return;
        }
    }

    // Memory type 2: the CRC-8 of command and address, then each page's data
    // to its end with the CRC-8 of that data.
    void queueDataPageCrc8() {
        if (firstPiece_) {
            queue(static_cast<uint8_t>(startCrc(2)));
            return;
        }
        if (cursor_ >= dataSize()) return;
        uint16_t crc = 0;
        const std::size_t pageEnd = (cursor_ / pageLength() + 1) * pageLength();
        for (; cursor_ < pageEnd; ++cursor_) {
            crc = step(crc, memoryAt(cursor_));
            queue(memoryAt(cursor_));
        }
        queueCrc(crc);
    }

    // Memory types 3 and 4: the page's redirection byte with its CRC-16 (on
    // the first page also over command and address), then the data to the
    // end of the page with the CRC-16 of that data.
    void queueDataPageCrc16() {
        if (cursor_ >= dataSize()) return;
        const std::size_t page = cursor_ / pageLength();
        const uint8_t redirection = redirectionByte(page);
        queue(redirection);
        queueCrc(step(startCrc(2), redirection));
        uint16_t crc = 0;
        for (const std::size_t pageEnd = (page + 1) * pageLength(); cursor_ < pageEnd; ++cursor_) {
            crc = step(crc, memoryAt(cursor_));
            queue(memoryAt(cursor_));
        }
        queueCrc(crc);
    }

    // Status memory to the end of its 8-byte page and a check code: memory
    // type 2 confirms command and address with a CRC-8 first; types 3 and 4
    // take them into the page's CRC-16.
    void queueStatusPage() {
        uint16_t crc = 0;
        if (usesCrc8()) {
            if (firstPiece_) {
                queue(static_cast<uint8_t>(startCrc(2)));
                return;
            }
        } else {
            crc = startCrc(2);
        }
        if (cursor_ >= statusSize()) return;
        for (const std::size_t pageEnd = (cursor_ / kStatusPageLength + 1) * kStatusPageLength; cursor_ < pageEnd;
             ++cursor_) {
            crc = step(crc, statusAt(cursor_));
            queue(statusAt(cursor_));
        }
        queueCrc(crc);
    }

    uint8_t redirectionByte(std::size_t page) const {
        return statusAt((largeStatus() ? kRedirectionBytes : kSmallRedirectionBytes) + page);
    }

    static bool flagSet(uint8_t flags, std::size_t bit) { return ((flags >> bit) & 1) == 0; }

    bool pageWriteProtected(std::size_t page) const {
        if (largeStatus()) return flagSet(statusAt(kWriteProtectBits + page / 8), page % 8);
        return page < kSmallProtectedPages && flagSet(statusAt(0), page);
    }

    bool statusByteProtected(std::size_t address) const {
        if (!largeStatus() || address < kRedirectionBytes) return false;
        const std::size_t page = address - kRedirectionBytes;
        return flagSet(statusAt(kRedirectProtectBits + page / 8), page % 8);
    }

    uint8_t programTarget() const {
        return command() == kProgramMemory ? memoryAt(cursor_) : statusAt(cursor_);
    }

    // The bits the fault leaves at 1 on this pulse.
    uint8_t stuckBits() {
        if (faults_.unprogrammablePulses == 0) return 0;
        if (faults_.unprogrammablePulses > 0) --faults_.unprogrammablePulses;
        return faults_.unprogrammableMask;
    }

    void memoryProgramPulse(uint64_t durationNs) override {
        if (answer_ != Answer::Program || !armed_ || firstPiece_ || durationNs < kEpromProgrammingNs) return;
        const uint8_t value = header(2);
        if (command() == kProgramMemory) {
            if (cursor_ >= dataSize() || pageWriteProtected(cursor_ / pageLength())) return;
            spec_.memory[cursor_] &= static_cast<uint8_t>(value | stuckBits());
        } else {
            if (cursor_ >= statusSize() || statusByteProtected(cursor_)) return;
            spec_.status[cursor_] &= static_cast<uint8_t>(value | stuckBits());
        }
    }

    Answer answer_ = Answer::None;
    std::size_t cursor_ = 0;  // next address of a read; the byte being programmed
    bool firstPiece_ = true;
    bool armed_ = false;      // a pulse programs the byte
};

}  // namespace

std::unique_ptr<ModelDevice> MakeEpromDevice(const DeviceSpec &deviceSpec, const FamilyInfo &family) {
    return std::make_unique<EpromDevice>(deviceSpec, family);
}

}  // namespace trelsim
