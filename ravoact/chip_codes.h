// The active adapter's protocol as the driver speaks it: command codes,
// answer formats, configuration codes and bus timing. Entries marked [R] are
// reconstructed from the chip's published description, not read from it;
// they are all here, so that a correction made after checking a real chip is
// made in this one place (the chip model keeps the same items in
// sim/active_adapter_table.h).
#pragma once

#include <cstdint>

namespace ravo::act::chip {

// ---- Modes and switch bytes [S] -------------------------------------------
constexpr uint8_t kEnterDataMode = 0xE1;
constexpr uint8_t kEnterCommandMode = 0xE3;  // doubled in Data Mode: the data byte 0xE3
constexpr uint8_t kEndPulse = 0xF1;

// ---- Speed field SS, bits 3..2 of communication commands [R] --------------
constexpr uint8_t kSpeedStandard = 0;
constexpr uint8_t kSpeedFlexible = 1;
constexpr uint8_t kSpeedOverdrive = 2;

// ---- Communication commands [R: bit positions] ----------------------------
// Single bit `100V SSP1`: V the slot's value, P a strong pull-up after it.
constexpr uint8_t SingleBit(int bit, uint8_t speed, bool pullup) {
    return static_cast<uint8_t>(0x81 | ((bit & 1) << 4) | (speed << 2) | (pullup ? 0x02 : 0));
}
// Search accelerator control `101H SS01`; no answer [R].
constexpr uint8_t Accelerator(bool on, uint8_t speed) {
    return static_cast<uint8_t>(0xA1 | (on ? 0x10 : 0) | (speed << 2));
}
// Bus reset `110X SS01` [S: C1 is the standard-speed reset].
constexpr uint8_t BusReset(uint8_t speed) { return static_cast<uint8_t>(0xC1 | (speed << 2)); }
// Pulse `111T 11Q1`: T = 1 the programming voltage, else the strong pull-up.
constexpr uint8_t Pulse(bool programming) { return programming ? 0xFD : 0xED; }

// ---- Answers [R] ----------------------------------------------------------
// A reset answers 11xx xxxx: bit 5 read as "programming voltage present",
// bits 4..2 the revision, bits 1..0 the bus result.
constexpr bool IsResetAnswer(uint8_t answer) { return (answer & 0xC0) == 0xC0; }
constexpr bool ProgrammingVoltage(uint8_t answer) { return (answer & 0x20) != 0; }
constexpr int Revision(uint8_t answer) { return (answer >> 2) & 7; }
enum class ResetResult : uint8_t { Shorted = 0, Presence = 1, Alarm = 2, NoDevice = 3 };
constexpr ResetResult ResultOf(uint8_t answer) { return static_cast<ResetResult>(answer & 3); }
// A single bit answers with the command's bits 7..2 and the bit read in 1..0;
// a pulse answers with the command's bits 7..2.
constexpr bool AnswersCommand(uint8_t command, uint8_t answer) { return (answer & 0xFC) == (command & 0xFC); }
constexpr int BitRead(uint8_t answer) { return answer & 1; }

// ---- Configuration: write `0 ZZZ VVV 1`, read `0 000 ZZZ 1` [S] ------------
constexpr uint8_t kSlewRate = 1;       // PDSRC
constexpr uint8_t kProgramPulse = 2;   // PPD
constexpr uint8_t kStrongPullup = 3;   // SPUD
constexpr uint8_t kWrite1Low = 4;      // W1LT
constexpr uint8_t kSampleOffset = 5;   // DSO/W0RT
constexpr uint8_t kRate = 7;           // RBR
constexpr uint8_t ConfigWrite(uint8_t parameter, uint8_t code) {
    return static_cast<uint8_t>((parameter << 4) | (code << 1) | 1);
}
constexpr uint8_t ConfigRead(uint8_t parameter) { return static_cast<uint8_t>((parameter << 1) | 1); }
constexpr uint8_t WriteAnswer(uint8_t command) { return static_cast<uint8_t>(command & 0xFE); }
constexpr uint8_t ReadAnswer(uint8_t code) { return static_cast<uint8_t>(code << 1); }

// The flexible-speed timing the chip's description suggests: slew 1.37 V/us,
// write-1 low time 10 us, sample offset and write-0 recovery 8 us.
constexpr uint8_t kSlewRateCode = 3;
constexpr uint8_t kWrite1LowCode = 2;
constexpr uint8_t kSampleOffsetCode = 5;
// Strong pull-ups last until F1: code 111 is an infinite duration [R].
constexpr uint8_t kInfiniteCode = 7;
// The programming pulse: 512 us (code 100); EPROM bytes need about 480 us.
constexpr uint8_t kProgramPulseCode = 4;
constexpr uint64_t kProgramPulseNs = 512000;

// RBR codes 000 to 011 [S]; the rates to 115200 the host may use.
constexpr uint32_t kRates[4] = {9600, 19200, 57600, 115200};
constexpr uint8_t RateCode(uint32_t rate) {
    for (uint8_t code = 0; code < 4; ++code)
        if (kRates[code] == rate) return code;
    return 0;
}

// ---- Bus time per host byte, ns [S], by speed field -----------------------
constexpr uint64_t kResetNs[3] = {1096000, 1096000, 138000};
// One slot: standard 60 us, flexible with the timing above at most 67 us,
// overdrive 10 us.
constexpr uint64_t kSlotNs[3] = {60000, 67000, 10000};
constexpr int kSlotsPerByte = 8;
constexpr int kSlotsPerSearchByte = 12;
// The chip's time base is good to 5 %: the host plans with the slow end.
constexpr uint64_t WithTolerance(uint64_t ns) { return ns + ns / 20; }

}  // namespace ravo::act::chip
