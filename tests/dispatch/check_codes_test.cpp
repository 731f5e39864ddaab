// The bus's CRC-8 and CRC-16, checked against bitwise references written from
// their definitions: reflected polynomials 0x8C and 0xA001, least significant
// bit first, no final inversion.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dispatch/check_codes.h"
#include "dispatch/port_records.h"
#include "ravoapi.h"

namespace ravo {
namespace {

// Mixes the whole byte in first and then shifts eight times, which gives the same result as taking
// the bits one at a time from the lowest.
uint8_t ReferenceCrc8(uint8_t crc, uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C) : crc >> 1;
    return crc;
}

uint16_t ReferenceCrc16(uint16_t crc, uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    return crc;
}

const uint8_t kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
constexpr int16_t kCrc8 = 0;
constexpr int16_t kCrc16 = 1;

// Goes through all 65536 × 256 pairs of state and byte; the CRC-8 has only 256 states, so it is
// compared while a is below 256. Mismatches are counted so that a broken table gives one failure
// and not millions.
TEST(CheckCodeSteps, AgreeWithBitwiseDefinitionForEveryStateAndByte) {
    int crc8Mismatches = 0;
    int crc16Mismatches = 0;
    for (int a = 0; a < 65536; ++a) {
        for (int b = 0; b < 256; ++b) {
            if (a < 256 && Crc8Step(a, b) != ReferenceCrc8(a, b)) ++crc8Mismatches;
            if (Crc16Step(a, b) != ReferenceCrc16(a, b)) ++crc16Mismatches;
        }
    }
    EXPECT_EQ(crc8Mismatches, 0);
    EXPECT_EQ(crc16Mismatches, 0);
}

TEST(CheckCodeSteps, RegistrationNumberAndStoredCrc16CheckToTheirResidue) {
    uint8_t rom[8] = {0x0C, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0};
    // rom[7] starts at 0 and serves as the running CRC over the seven bytes before it, ending as
    // the number's own check byte.
    for (int i = 0; i < 7; ++i) rom[7] = ReferenceCrc8(rom[7], rom[i]);
    EXPECT_EQ(RavoCRC(7, rom, 0, kCrc8), rom[7]);
    // Running a CRC that is stored uninverted over the data and then over itself always leaves 0.
    EXPECT_EQ(RavoCRC(8, rom, 0, kCrc8), 0);

    // A packet's CRC-16 is stored inverted, low byte first.
    uint8_t packet[11] = {8, 'p', 'a', 'c', 'k', 'e', 't', 's', '!'};
    uint16_t crc = 0;
    // Nine bytes are covered: the length byte 8 and the eight characters.
    for (int i = 0; i < 9; ++i) crc = ReferenceCrc16(crc, packet[i]);
    packet[9] = static_cast<uint8_t>(~crc & 0xFF);
    packet[10] = static_cast<uint8_t>(~crc >> 8);
    // Because the stored code is inverted, the remainder is not 0 but a fixed value that is the
    // same for any packet contents.
    EXPECT_EQ(RavoCRC(11, packet, 0, kCrc16), kCrc16Residue);
}

struct CrcCase {
    const char *what;
    int16_t count;
    const uint8_t *buffer;
    uint16_t start;
    int16_t kind;
    // Wider than the code itself, so a CRC-16 such as 0xBB3D must come back positive and cannot be
    // confused with a negative error code.
    int32_t expected;
};

TEST(RavoCRC, CheckValuesStartValuesAndKinds) {
    const CrcCase cases[] = {
        {"CRC-8 check value", 9, kDigits, 0, kCrc8, 0xA1},
        {"CRC-16 check value, positive above 0x7FFF", 9, kDigits, 0, kCrc16, 0xBB3D},
        {"CRC-16 empty block keeps the start", 0, nullptr, 0x1234, kCrc16, 0x1234},
        {"CRC-16 negative count keeps the start", -5, nullptr, 0xFEDC, kCrc16, 0xFEDC},
        {"CRC-8 empty block keeps the start's low byte", 0, nullptr, 0x1234, kCrc8, 0x34},
        {"kind 2 is refused without reading", 5, nullptr, 0, 2, RAVO_E_JOB},
        {"kind -1 is refused without reading", 5, nullptr, 0, -1, RAVO_E_JOB},
    };
    // The rows with a null buffer also show that nothing is read: an empty or negative count
    // returns the start, and an unknown kind is refused even with count 5.
    for (const CrcCase &c : cases) EXPECT_EQ(RavoCRC(c.count, c.buffer, c.start, c.kind), c.expected) << c.what;
}

TEST(RavoCRC, BlockSplitAcrossCallsGivesTheWholeBlocksCode) {
    for (int16_t kind : {kCrc8, kCrc16}) {
        const int32_t whole = RavoCRC(9, kDigits, 0, kind);
        // Splits after 1 to 8 bytes, so neither part is empty. The first part's result is the
        // start value of the second, which is how a caller checks data arriving in pieces.
        for (int16_t split = 1; split < 9; ++split) {
            const int32_t first = RavoCRC(split, kDigits, 0, kind);
            const int32_t rest = RavoCRC(static_cast<int16_t>(9 - split), kDigits + split,
                                         static_cast<uint16_t>(first), kind);
            EXPECT_EQ(rest, whole) << "kind " << kind << " split after " << split << " (first part " << first << ")";
        }
    }
}

TEST(Accumulators, AdvanceThePortRecordsFields) {
    std::vector<uint8_t> buffer(RAVO_STATE_SIZE, 0);
    const int32_t handle = 0x12;
    int32_t crc8 = 0;
    int32_t crc16 = 0;
    for (uint8_t byte : kDigits) {
        // The same handle and buffer lead to the same record each time, so the code builds up
        // there from one call to the next; the returned value must equal the stored field.
        crc8 = AccumulateCrc8(handle, buffer.data(), byte);
        crc16 = AccumulateCrc16(handle, buffer.data(), byte);
    }
    const PortRecord *record = FindPortRecord(handle, buffer.data());
    EXPECT_EQ(crc8, 0xA1);
    EXPECT_EQ(crc16, 0xBB3D);
    EXPECT_EQ(record->crc8Acc, 0xA1);
    EXPECT_EQ(Load16(record->crc16Acc), 0xBB3D);
}

TEST(Accumulators, NoRecordGivesZero) {
    std::vector<uint8_t> full(RAVO_STATE_SIZE, 0);
    // Sixteen different handles, 0x30 to 0x3F, take up every record, so 0x40 below finds none
    // free.
    for (int port = 0; port < 16; ++port) FindPortRecord(0x30 | port, full.data());
    // A byte of '1' on a zeroed accumulator would give a nonzero code, so 0 here can only mean
    // that there was no record. A null state buffer is expected to answer the same way.
    EXPECT_EQ(AccumulateCrc8(0x40, full.data(), '1'), 0);
    EXPECT_EQ(AccumulateCrc16(0x40, full.data(), '1'), 0);
    EXPECT_EQ(AccumulateCrc8(0x40, nullptr, '1'), 0);
    EXPECT_EQ(AccumulateCrc16(0x40, nullptr, '1'), 0);
}

}  // namespace
}  // namespace ravo
