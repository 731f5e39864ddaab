// What the devices on the Trel bus understand: their command bytes and the
// size of a registration number. Shared by ravoapi's network layer and the
// driver modules; the virtual bus in sim/ keeps names of its own.
#pragma once

#include <cstdint>

namespace ravo {

constexpr int kRomBytes = 8;  // family code, six serial-number bytes, CRC-8
constexpr int kRomBits = 8 * kRomBytes;

// Sent where the device answers: a byte of all-ones slots reads what it sends.
constexpr uint8_t kReadSlots = 0xFF;

// Number commands, sent after a reset.
constexpr uint8_t kReadRom = 0x33;
constexpr uint8_t kMatchRom = 0x55;
constexpr uint8_t kOverdriveMatchRom = 0x69;
constexpr uint8_t kSearchRom = 0xF0;
constexpr uint8_t kAlarmSearchRom = 0xEC;

// Memory commands, sent to the selected device.
constexpr uint8_t kReadMemory = 0xF0;
constexpr uint8_t kReadMemoryCrc8 = 0xC3;      // EPROM pages with a CRC-8
constexpr uint8_t kExtendedReadMemory = 0xA5;  // pages with their redirection byte or a CRC-16
constexpr uint8_t kReadStatus = 0xAA;          // EPROM status memory
constexpr uint8_t kReadShortPages = 0xAA;      // the 8-byte pages of memory type 9
constexpr uint8_t kWriteMemory = 0x0F;         // EPROM data memory
constexpr uint8_t kWriteStatus = 0x55;         // EPROM status memory
constexpr uint8_t kWriteScratchpad = 0x0F;
constexpr uint8_t kReadScratchpad = 0xAA;
constexpr uint8_t kCopyScratchpad = 0x55;
constexpr uint8_t kCopyScratchpadWithCounters = 0x5A;  // memory type 6
constexpr uint8_t kCopyConfirmation = 0xA5;            // memory type 5: sent after the copy command

}  // namespace ravo
