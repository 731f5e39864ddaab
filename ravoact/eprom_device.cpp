#include "ravoact/eprom_device.h"

#include "dispatch/check_codes.h"
#include "dispatch/family_table.h"
#include "dispatch/port_records.h"
#include "ravoapi.h"
#include "ravoser/bus/driver.h"

namespace ravo::act {
namespace {

constexpr uint8_t kMatchRom = 0x55;
constexpr uint8_t kReadPagesCrc8 = 0xC3;   // memory type 2
constexpr uint8_t kReadPagesCrc16 = 0xA5;  // memory types 3 and 4
constexpr uint8_t kWriteMemory = 0x0F;
constexpr uint8_t kReadSlots = 0xFF;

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

    // Reset, then the block; 1, -7 when no device answered, or a failure.
    int16_t send(int32_t session) {
        const int16_t presence = ser::TouchReset(session);
        if (presence < 0) return presence;
        if (presence != 1 && presence != 2) return RAVO_E_CHECK;
        const int16_t sent = ser::BlockStream(session, bytes_, length_);
        return sent == length_ ? 1 : (sent < 0 ? sent : RAVO_E_SLOT);
    }

  private:
    // Prefix 9, command 3, and a page read's 1 + 2 + 32 + 2 bytes.
    static constexpr int16_t kCapacity = 64;
    uint8_t bytes_[kCapacity] = {};
    int16_t length_ = 0;
    int start_ = 0;
};

bool UsesCrc8(const EpromDevice &device) { return device.memoryType == 2; }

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
    if (family.known != 1 || family.memoryType < 2 || family.memoryType > 4) return RAVO_E_NOT_SERVED;
    for (int i = 0; i < kRomLength; ++i) device.rom[i] = record->currentRom[i];
    device.memoryType = family.memoryType;
    device.pages = family.maxPage + 1;
    return 1;
}

// Memory type 2: a CRC-8 of command and address, the page, its CRC-8.
// Types 3 and 4: the redirection byte with a CRC-16 over command, address
// and it, then the page and its CRC-16.
int16_t ReadEpromPage(int32_t session, const EpromDevice &device, int page, uint8_t out[kPageLength]) {
    const bool crc8 = UsesCrc8(device);
    const uint16_t address = static_cast<uint16_t>(page * kPageLength);
    SelectedBlock block(device);
    block.append(crc8 ? kReadPagesCrc8 : kReadPagesCrc16);
    block.append(AddressLow(address));
    block.append(AddressHigh(address));
    const int header = crc8 ? 1 : 3;
    const int check = crc8 ? 1 : 2;
    block.appendReads(header + kPageLength + check);
    const int16_t sent = block.send(session);
    if (sent != 1) return sent;
    const int data = 3 + header;
    if (block.at(1) != AddressLow(address) || block.at(2) != AddressHigh(address) || !Checks(block, crc8, 0, data) ||
        !Checks(block, crc8, data, kPageLength + check))
        return RAVO_E_CHECK;
    for (int i = 0; i < kPageLength; ++i) out[i] = block.at(data + i);
    return 1;
}

// The device answers command, address and byte with a CRC-8 (type 2) or an
// inverted CRC-16 (types 3, 4) over them.
int16_t ProgramEpromPass(int32_t session, const EpromDevice &device, uint16_t address, uint8_t byte) {
    const bool crc8 = UsesCrc8(device);
    SelectedBlock block(device);
    const uint8_t sent[4] = {kWriteMemory, AddressLow(address), AddressHigh(address), byte};
    for (uint8_t b : sent) block.append(b);
    block.appendReads(crc8 ? 1 : 2);
    const int16_t transferred = block.send(session);
    if (transferred != 1) return transferred;
    for (int i = 0; i < 3; ++i)
        if (block.at(i) != sent[i]) return RAVO_E_CHECK;
    CheckCode code(crc8);
    for (uint8_t b : sent) code.feed(b);
    code.feed(block, 4, crc8 ? 1 : 2);
    if (!code.correct()) return RAVO_E_CHECK;
    const int16_t pulsed = ser::ProgramPulse(session);
    if (pulsed < 0) return pulsed;
    return ser::TouchByte(session, kReadSlots);
}

}  // namespace ravo::act
