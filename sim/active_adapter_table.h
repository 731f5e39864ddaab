// The active adapter's protocol as the chip model uses it: command codes,
// answer formats, configuration codes and defaults, and bus timing. Every
// entry marked [R] is reconstructed from the chip's published description
// rather than read from it; they are all here, so that a correction made
// after checking a real chip is made in this one place. The driver keeps the
// same items in a table of its own (ravoact/chip_codes.h).
#pragma once

#include <array>
#include <cstdint>

namespace trelsim::chip {

// ---- Modes and switch bytes ----------------------------------------------
constexpr uint8_t kEnterDataMode = 0xE1;     // in Command Mode; no answer
constexpr uint8_t kEnterCommandMode = 0xE3;  // in Data Mode; doubled it is the data byte 0xE3
constexpr uint8_t kEndPulse = 0xF1;          // ends a pulse of infinite duration; no answer of its own

// ---- Communication commands (bit 7 = 1, bit 0 = 1) ------------------------
// Bits 6..5 select the function [R]; bit 4 carries V, H or T, bits 3..2 the
// speed, bit 1 P or Q [R, except P as bit 1].
enum class Function : uint8_t { SingleBit = 0, Accelerator = 1, Reset = 2, Special = 3 };
constexpr Function FunctionOf(uint8_t command) { return static_cast<Function>((command >> 5) & 3); }
constexpr int ValueBit(uint8_t command) { return (command >> 4) & 1; }   // V, H or T
constexpr int SpeedField(uint8_t command) { return (command >> 2) & 3; }  // SS
constexpr int FlagBit(uint8_t command) { return (command >> 1) & 1; }    // P or Q

// Function 11 with bits 3..2 = 11 is the pulse command `111T 11Q1` [R].
constexpr bool IsPulse(uint8_t command) { return (command & 0xED) == 0xED; }

enum class BusSpeed { Standard, Flexible, Overdrive };
// The SS coding [R]: 00 standard, 01 flexible, 10 overdrive, 11 standard.
constexpr std::array<BusSpeed, 4> kSpeedOfField = {BusSpeed::Standard, BusSpeed::Flexible, BusSpeed::Overdrive,
                                                   BusSpeed::Standard};
// Whether the speed a reset, single bit or accelerator command selects also
// carries the Data-Mode bytes that follow [R].
constexpr bool kDataModeFollowsLastSpeed = true;

// ---- Answers --------------------------------------------------------------
// Reset answer [R except the example values]: bits 7..6 = 11, bit 5 the
// flag the model reads as "programming voltage present", bits 4..2 the chip
// revision, bits 1..0 the bus result.
constexpr uint8_t kResetAnswerBase = 0xC0;
constexpr uint8_t kResetVoltageFlag = 0x20;
constexpr int kResetRevisionShift = 2;
constexpr uint8_t kResetRevisionMask = 0x1C;
constexpr uint8_t kResetShorted = 0x00;    // [R]
constexpr uint8_t kResetPresence = 0x01;   // [S]
constexpr uint8_t kResetAlarm = 0x02;      // [R]
constexpr uint8_t kResetNoDevice = 0x03;   // [R]
constexpr int kDefaultRevision = 3;        // 011, from the answers CD and ED

// Single-bit answer [R]: bits 7..2 repeat the command, bits 1..0 both carry
// the bit read.
constexpr uint8_t SingleBitAnswer(uint8_t command, int bit) {
    return static_cast<uint8_t>((command & 0xFC) | (bit ? 0x03 : 0x00));
}
// Pulse answer [R]: bits 7..2 repeat the command; the model clears bits 1..0.
constexpr uint8_t PulseAnswer(uint8_t command) { return static_cast<uint8_t>(command & 0xFC); }
// The accelerator control command and the timing byte have no answer [R].
constexpr bool kAcceleratorControlAnswers = false;

// ---- Configuration: write `0 ZZZ VVV 1`, read `0 000 ZZZ 1` [S] ------------
enum Parameter : int { kPdsrc = 1, kPpd = 2, kSpud = 3, kW1lt = 4, kDso = 5, kLoad = 6, kRbr = 7 };
constexpr int kParameters = 8;  // index 0 unused: ZZZ = 000 is the read request
constexpr bool IsConfiguration(uint8_t command) { return (command & 0x81) == 0x01; }
constexpr int ParameterOf(uint8_t command) { return (command >> 4) & 7; }
constexpr int ValueOf(uint8_t command) { return (command >> 1) & 7; }
constexpr uint8_t WriteAnswer(uint8_t command) { return static_cast<uint8_t>(command & 0xFE); }
constexpr uint8_t ReadAnswer(int value) { return static_cast<uint8_t>((value & 7) << 1); }

// Power-on values [R except RBR].
constexpr std::array<int, kParameters> kDefaults = {0, /*PDSRC*/ 0, /*PPD*/ 4, /*SPUD*/ 4,
                                                    /*W1LT*/ 0, /*DSO*/ 0, /*LOAD*/ 4, /*RBR*/ 0};
// Code 111 of PPD and SPUD is an infinite pulse [R]; SPUD code 110 is
// forbidden [S], and the model keeps the old value and does not answer.
constexpr int kInfiniteCode = 7;
constexpr int kForbiddenSpudCode = 6;
constexpr std::array<uint64_t, 8> kProgramPulseNs = {32000, 64000, 128000, 256000, 512000, 1024000, 2048000, 0};
constexpr std::array<uint64_t, 8> kStrongPullupNs = {16400000, 65500000, 131000000, 262000000,
                                                     524000000, 1048000000, 0, 0};
// RBR codes 100-111 give the same four rates again [R: what else they do is
// not known].
constexpr std::array<uint32_t, 8> kRates = {9600, 19200, 57600, 115200, 9600, 19200, 57600, 115200};
// The echo of a rate write goes out at the old rate, and the new rate holds
// from then on [R].
constexpr bool kRateEchoAtOldRate = true;

// ---- Bus timing, ns [S] ---------------------------------------------------
constexpr uint64_t kResetNs[3] = {1096000, 1096000, 138000};  // standard, flexible, overdrive
constexpr uint64_t kStandardSlotNs = 60000;
constexpr uint64_t kOverdriveSlotNs = 10000;
constexpr uint64_t kHigh1Ns = 49000;  // flexible write-1 slot: W1LT, DSO, then this
constexpr uint64_t kLow0Ns = 57000;   // flexible write-0 slot: this, then W0RT (the DSO parameter)
constexpr uint64_t FlexibleW1ltNs(int code) { return (8 + static_cast<uint64_t>(code)) * 1000; }
constexpr uint64_t FlexibleDsoNs(int code) { return (3 + static_cast<uint64_t>(code)) * 1000; }

// A pulse of infinite duration: while it lasts only F1 is acted on [R]; any
// other byte waits in the one-byte receive buffer.
constexpr int kReceiveBuffer = 1;

}  // namespace trelsim::chip
