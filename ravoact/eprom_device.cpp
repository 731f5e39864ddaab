#include "ravoact/eprom_device.h"

#include "dispatch/check_codes.h"
#include "dispatch/family_table.h"
#include "dispatch/memory_types.h"
#include "dispatch/page_format.h"
#include "dispatch/port_records.h"
#include "ravo_driver.h"
#include "ravoact/bus_dispatch.h"
#include "trel/commands.h"

namespace ravo::act {
namespace {

// Select prefix, command and the bytes read after it, in one array.
class SelectedBlock {
  public:
    explicit SelectedBlock(const EpromDevice &device) {
        append(kMatchRom);
        for (uint8_t byte : device.rom) append(byte);
        start_ = length_;
    }
    void append(uint8_t byte) {
        if (length_ < kCapacity) bytes_[length_++] = byte;
    }
    void appendReads(int count) {
        for (int i = 0; i < count; ++i) append(kReadSlots);
    }
    // Byte i after the prefix.
    uint8_t at(int i) const { return bytes_[start_ + i]; }

    // Reset, then the block; RAVO_OK, RAVO_E_CHECK when no device answered
    // (as a selection's missing echo reads to RavoProgramByte), or a failure.
    int16_t send(int32_t session) {
        const int16_t presence = TouchReset(session);
        if (presence < 0) return presence;
        if (!RavoResetFoundDevice(presence)) return RAVO_E_CHECK;
        const int16_t sent = BlockStream(session, bytes_, length_);
        return sent == length_ ? RAVO_OK : (sent < 0 ? sent : RAVO_E_SLOT);
    }

  private:
    // The prefix, the command and a page read's redirection byte with its
    // check code, the page and its check code.
    static constexpr int16_t kCapacity =
        1 + kRomBytes + kCommandBytes + kRedirectionFrameBytes + kPageBytes + kCrc16Bytes;
    uint8_t bytes_[kCapacity] = {};
    int16_t length_ = 0;
    int start_ = 0;
};

bool UsesCrc8(const EpromDevice &device) { return ChecksWithCrc8(device.memoryType); }

uint8_t AddressLow(uint16_t address) { return static_cast<uint8_t>(address & 0xFF); }
uint8_t AddressHigh(uint16_t address) { return static_cast<uint8_t>(address >> 8); }

// A check code over bytes, which ends where a correct one ends once the
// device's code has been fed in too.
class CheckCode {
  public:
    explicit CheckCode(bool crc8) : crc8_(crc8) {}
    void feed(uint8_t byte) {
        if (crc8_) crc8Value_ = Crc8Step(crc8Value_, byte);
        else crc16Value_ = Crc16Step(crc16Value_, byte);
    }
    void feed(const SelectedBlock &block, int from, int count) {
        for (int i = from; i < from + count; ++i) feed(block.at(i));
    }
    bool correct() const { return crc8_ ? crc8Value_ == 0 : crc16Value_ == kCrc16Residue; }

  private:
    bool crc8_;
    uint8_t crc8Value_ = 0;
    uint16_t crc16Value_ = 0;
};

// Bytes [from, from + count) of the block end with a correct check code.
bool Checks(const SelectedBlock &block, bool crc8, int from, int count) {
    CheckCode code(crc8);
    code.feed(block, from, count);
    return code.correct();
}

}  // namespace

int16_t CurrentEprom(int32_t session, void *state, EpromDevice &device) {
    const PortRecord *record = FindPortRecord(session, state);
    if (record == nullptr) return RAVO_E_SESSION;
    const FamilyRecord &family = FamilyRecordFor(record->currentRom[0]);
    if (family.known != 1 || !IsEpromMemory(family.memoryType)) return RAVO_E_NOT_SERVED;
    for (int i = 0; i < kRomBytes; ++i) device.rom[i] = record->currentRom[i];
    device.memoryType = family.memoryType;
    device.pages = family.maxPage + 1;
    return RAVO_OK;
}

// Memory type 2: a CRC-8 of command and address, the page, its CRC-8.
// Types 3 and 4: the redirection byte with a CRC-16 over command, address
// and it, then the page and its CRC-16.
int16_t ReadEpromPage(int32_t session, const EpromDevice &device, int page, uint8_t out[kPageBytes]) {
    const bool crc8 = UsesCrc8(device);
    SelectedBlock block(device);
    block.append(crc8 ? kReadMemoryCrc8 : kExtendedReadMemory);
    block.append(PageTa1(page));
    block.append(PageTa2(page));
    const int header = crc8 ? kCrc8Bytes : kRedirectionFrameBytes;
    const int check = crc8 ? kCrc8Bytes : kCrc16Bytes;
    block.appendReads(header + kPageBytes + check);
    const int16_t sent = block.send(session);
    if (sent != RAVO_OK) return sent;
    const int data = kCommandBytes + header;
    if (block.at(1) != PageTa1(page) || block.at(2) != PageTa2(page) || !Checks(block, crc8, 0, data) ||
        !Checks(block, crc8, data, kPageBytes + check))
        return RAVO_E_CHECK;
    for (int i = 0; i < kPageBytes; ++i) out[i] = block.at(data + i);
    return RAVO_OK;
}

// The device answers command, address and byte with a CRC-8 (type 2) or an
// inverted CRC-16 (types 3, 4) over them.
int16_t ProgramEpromPass(int32_t session, const EpromDevice &device, uint16_t address, uint8_t byte) {
    const bool crc8 = UsesCrc8(device);
    SelectedBlock block(device);
    const uint8_t sent[4] = {kWriteMemory, AddressLow(address), AddressHigh(address), byte};
    for (uint8_t b : sent) block.append(b);
    const int check = crc8 ? kCrc8Bytes : kCrc16Bytes;
    block.appendReads(check);
    const int16_t transferred = block.send(session);
    if (transferred != RAVO_OK) return transferred;
    for (int i = 0; i < kCommandBytes; ++i)
        if (block.at(i) != sent[i]) return RAVO_E_CHECK;
    CheckCode code(crc8);
    for (uint8_t b : sent) code.feed(b);
    code.feed(block, kCommandBytes + 1, check);
    if (!code.correct()) return RAVO_E_CHECK;
    return ProgramPulseThenRead(session);
}

}  // namespace ravo::act
