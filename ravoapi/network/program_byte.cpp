// Programming one EPROM byte, a few bits per programming pulse, in as many
// passes as it takes.
#include "dispatch/check_codes.h"
#include "network/network_defaults.h"
#include "network/port_entry.h"
#include "network/transfer_block.h"
#include "trel/eprom_passes.h"

namespace ravo {
namespace {

constexpr uint8_t kWriteDataMemory = 0x0F;
constexpr uint8_t kWriteStatusMemory = 0x55;

// One pass: write the byte with its address and check the device's answer,
// then pulse and read the byte back. The read-back, or a failure code.
int32_t ProgramPass(int32_t handle, void *buffer, PortRecord &record, const RavoFamilyProperties &family,
                    const uint8_t rom[kRomLength], uint8_t command, uint16_t address, uint8_t byte) {
    TransferBlock block;
    if (SelectionPrefix(handle, buffer, record.autoOverdrive, family.overdriveCapable, rom, block) != 1)
        return RAVO_E_TRANSFER;
    const int start = block.length();
    const uint8_t sent[4] = {command, static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(address >> 8), byte};
    block.appendBytes(sent, 4);
    const bool crc8 = family.memoryType == 2;
    block.appendRepeated(0xFF, crc8 ? 1 : 2);

    if (crc8) record.crc8Acc = 0;
    else Store16(record.crc16Acc, 0);
    for (uint8_t b : sent) {
        if (crc8) AccumulateCrc8(handle, buffer, b);
        else AccumulateCrc16(handle, buffer, b);
    }

    const int32_t transferred = block.send(handle);
    if (transferred < 0) return transferred;
    bool checked;
    if (crc8) {
        checked = AccumulateCrc8(handle, buffer, block.at(start + 4)) == 0;
    } else {
        AccumulateCrc16(handle, buffer, block.at(start + 4));
        checked = AccumulateCrc16(handle, buffer, block.at(start + 5)) == kCrc16Residue;
    }
    for (int i = 0; i < 3; ++i) checked = checked && block.at(start + i) == sent[i];
    if (!checked) return RAVO_E_CHECK;

    const int32_t pulsed = RavoProgramPulse(handle);
    if (pulsed < 0) return pulsed;
    return RavoTouchByte(handle, 0xFF);
}

int32_t ProgramEpromBytes(int32_t handle, void *buffer, PortRecord &record, uint8_t value, uint16_t address,
                          int16_t mode, int16_t &bitsPerPass, int16_t force) {
    RavoFamilyProperties family{};
    if (GetFamilySpec(handle, buffer, &family) != 1) return RAVO_E_NOT_SERVED;
    uint8_t rom[kRomLength];
    if (ReadCurrentRom(handle, buffer, rom) != 1) return RAVO_E_NOT_SERVED;
    const uint8_t command = mode == 0 ? kWriteDataMemory : kWriteStatusMemory;
    return ProgramByPasses(value, 0xFF, false, bitsPerPass, force, [&](uint8_t pending) {
        return ProgramPass(handle, buffer, record, family, rom, command, address, pending);
    });
}

// A type 2 byte programmed to 0 is confirmed from the page read back.
int32_t ConfirmZeroByte(int32_t handle, void *buffer, uint16_t address, int16_t mode) {
    uint8_t page[41];
    const bool data = mode == 0;
    const int32_t read = RavoExtendedReadPage(handle, buffer, static_cast<int16_t>(data ? address / 32 : address / 8),
                                              page, data ? 0 : 1);
    if (read <= 0) return read;
    return page[data ? address % 32 : address % 8] == 0 ? 1 : RAVO_E_TRANSFER;
}

}  // namespace

int32_t DefaultProgramByte(int32_t handle, void *buffer, int16_t value, int16_t address, int16_t mode,
                           int16_t *bitsPerPass, int16_t force) {
    PortRecord *record = nullptr;
    const int32_t entered = EnterPort(handle, buffer, &record);
    if (entered != kDone) return entered;
    RavoFamilyProperties family{};
    if (GetFamilySpec(handle, buffer, &family) != 1 || !IsEpromType(family.memoryType)) return RAVO_E_NOT_SERVED;
    const uint16_t where = static_cast<uint16_t>(address);
    if (where >= 32u * (family.maxPage + 1u)) return RAVO_E_ADDRESS;

    int16_t ownBits = 2;
    int16_t &bits = bitsPerPass != nullptr ? *bitsPerPass : ownBits;
    if (!ValidBitsPerPass(bits)) bits = 2;
    const uint8_t byte = static_cast<uint8_t>(value);
    const int32_t programmed = ProgramEpromBytes(handle, buffer, *record, byte, where, mode, bits, force);
    if (programmed != 1) return programmed;
    if (byte != 0 || family.memoryType != 2) return 1;
    return ConfirmZeroByte(handle, buffer, where, mode);
}

}  // namespace ravo
