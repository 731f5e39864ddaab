// Programming one EPROM byte, a few bits per programming pulse, in as many
// passes as it takes.
#include "dispatch/check_codes.h"
#include "dispatch/current_device.h"
#include "dispatch/memory_types.h"
#include "dispatch/page_format.h"
#include "network/network_defaults.h"
#include "network/port_checks.h"
#include "network/transfer_block.h"
#include "trel/commands.h"
#include "trel/eprom_passes.h"

namespace ravo {
namespace {


// One pass: write the byte with its address and check the device's answer,
// then pulse and read the byte back. The read-back, or a failure code.
int32_t ProgramPass(int32_t handle, void *buffer, PortRecord &record, const CurrentDevice &device, uint8_t command,
                    uint16_t address, uint8_t byte) {
    TransferBlock block;
    if (SelectionPrefix(handle, buffer, record.autoOverdrive, device.family.overdriveCapable, device.rom, block) != 1)
        return RAVO_E_TRANSFER;
    // Selection bytes may already fill the front of the block, so the answer's positions count
    // from here.
    const int start = block.length();
    // The address goes low byte first: 0x0123 is sent as 0x23, 0x01.
    const uint8_t sent[4] = {command, static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(address >> 8), byte};
    block.appendBytes(sent, 4);
    const bool crc8 = ChecksWithCrc8(device.family.memoryType);
    block.appendRepeated(kReadSlots, crc8 ? kCrc8Bytes : kCrc16Bytes);

    // The accumulator lives in the port record and outlasts a call, so it is cleared before the
    // sent bytes go in. Feeding what was sent, not what came back, ties the device's check code to
    // the intended command, address and data.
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
    // The echo is compared for command and address only; the data byte is covered by the check
    // code.
    for (int i = 0; i < 3; ++i) checked = checked && block.at(start + i) == sent[i];
    if (!checked) return RAVO_E_CHECK;

    // The pulse waits for all checks because an EPROM bit programmed to 0 cannot be set back by
    // programming.
    const int32_t pulsed = RavoProgramPulse(handle);
    if (pulsed < 0) return pulsed;
    return RavoTouchByte(handle, kReadSlots);
}

int32_t ProgramEpromBytes(int32_t handle, void *buffer, PortRecord &record, uint8_t value, uint16_t address,
                          int16_t mode, int16_t &bitsPerPass, int16_t force) {
    CurrentDevice device;
    const int32_t loaded = ReadCurrentDevice(handle, buffer, device);
    if (loaded != RAVO_OK) return loaded;
    // Any mode other than kDataMemory programs status memory.
    const uint8_t command = mode == kDataMemory ? kWriteMemory : kWriteStatus;
    // ProgramByPasses picks the byte for each pass and gets the read-back or a negative code from
    // ProgramPass.
    return ProgramByPasses(value, 0xFF, false, bitsPerPass, force, [&](uint8_t pending) {
        return ProgramPass(handle, buffer, record, device, command, address, pending);
    });
}

// A CRC-8 EPROM's byte programmed to 0 is confirmed from the page read back.
int32_t ConfirmZeroByte(int32_t handle, void *buffer, uint16_t address, int16_t mode) {
    uint8_t page[kPageReadBufferBytes];
    const bool data = mode == kDataMemory;
    const int pageBytes = data ? kPageBytes : kStatusPageBytes;
    // Address 69 in data memory, with 32-byte pages, is byte 5 of page 2.
    const int32_t read = RavoExtendedReadPage(handle, buffer, static_cast<int16_t>(address / pageBytes), page,
                                              data ? kDataMemory : kStatusMemory);
    if (read <= 0) return read;
    return page[address % pageBytes] == 0 ? 1 : RAVO_E_TRANSFER;
}

}  // namespace

int32_t DefaultProgramByte(int32_t handle, void *buffer, int16_t value, int16_t address, int16_t mode,
                           int16_t *bitsPerPass, int16_t force) {
    PortRecord *record = nullptr;
    const int32_t ready = CheckPort(handle, buffer, &record);
    if (ready != RAVO_OK) return ready;
    RavoFamilyProperties family{};
    if (!ReadFamilyProperties(handle, buffer, family) || !IsEpromMemory(family.memoryType)) return RAVO_E_NOT_SERVED;
    // Read as unsigned, addresses from 0x8000 up stay valid. A highest page of 3 allows addresses
    // 0 to 127.
    const uint16_t where = static_cast<uint16_t>(address);
    if (where >= kPageBytes * (family.maxPage + 1u)) return RAVO_E_ADDRESS;

    int16_t ownBits = 2;
    // With a caller's pointer, bits is the caller's own variable, so the correction to 2 below
    // reaches the caller. A null pointer uses the local value.
    int16_t &bits = bitsPerPass != nullptr ? *bitsPerPass : ownBits;
    if (!ValidBitsPerPass(bits)) bits = 2;
    const uint8_t byte = static_cast<uint8_t>(value);
    const int32_t programmed = ProgramEpromBytes(handle, buffer, *record, byte, where, mode, bits, force);
    if (programmed != 1) return programmed;
    // The passes' result is final except for a 0 byte on a CRC-8 type, which needs the page read.
    if (byte != 0 || !ChecksWithCrc8(family.memoryType)) return 1;
    return ConfirmZeroByte(handle, buffer, where, mode);
}

}  // namespace ravo
