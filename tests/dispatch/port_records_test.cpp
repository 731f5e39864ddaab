// The caller's state buffer: initialisation, slot binding and its limits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dispatch/port_records.h"
#include "ravoapi.h"

namespace ravo {
namespace {

// Handle(1, 3) is 0x13 and Handle(1, 2, 1) is 0x112. Nothing is masked, so type and number must
// each stay within 0 to 15 or they spill into the neighbouring field.
constexpr int32_t Handle(int portType, int portNumber, int32_t driverBits = 0) {
    return (driverBits << 8) | (portType << 4) | portNumber;
}

// Looks at the state buffer as raw bytes, so the tests pin the layout itself and not just what the
// record structs say about it.
struct Buffer {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(RAVO_STATE_SIZE_WITH_JOBS, 0);
    uint8_t *data() { return bytes.data(); }
    uint16_t Magic() const { return static_cast<uint16_t>(bytes[2] | bytes[3] << 8); }
    // The header takes 36 bytes: 4 in front and 16 slots of 2 bytes each. Records of 154 bytes
    // follow, so slot 7 starts at 36 + 1078 = 1114.
    uint8_t *RecordBytes(int slot) { return data() + 36 + 154 * slot; }
};

TEST(FindPortRecord, InitialisesZeroBufferAndBindsFirstSlot) {
    Buffer buffer;
    PortRecord *record = FindPortRecord(Handle(1, 3), buffer.data());

    EXPECT_EQ(reinterpret_cast<uint8_t *>(record), buffer.RecordBytes(0));
    EXPECT_EQ(buffer.Magic(), 0x5AA5);
    EXPECT_EQ(buffer.bytes[4], 1);  // slot 0 port type
    EXPECT_EQ(buffer.bytes[5], 3);  // slot 0 port number
    // Bytes 6 to 35 are the type and number pairs of slots 1 to 15; 0xFF in both marks a slot as
    // free.
    for (int i = 6; i < 36; ++i) EXPECT_EQ(buffer.bytes[i], 0xFF) << "byte " << i;
    for (int i = 36; i < RAVO_STATE_SIZE; ++i) ASSERT_EQ(buffer.bytes[i], 0) << "byte " << i;
}

TEST(FindPortRecord, InitialisedBufferIsUsedAsItStands) {
    Buffer buffer;
    // With 0xFF everywhere the other slots read as free and the records are not zero, so a
    // needless initialisation would show up in the comparison below.
    std::memset(buffer.data(), 0xFF, RAVO_STATE_SIZE);
    buffer.bytes[0] = 1;  // jobActive
    buffer.bytes[2] = 0xA5;
    buffer.bytes[3] = 0x5A;
    buffer.bytes[4 + 2 * 7] = 2;  // slot 7 bound to (2, 9)
    buffer.bytes[5 + 2 * 7] = 9;
    buffer.RecordBytes(7)[4] = 0x0C;  // currentRom[0]
    // The copy is taken after all the setup, so the later comparison proves that looking up a
    // bound port writes nothing, job area included.
    const std::vector<uint8_t> before = buffer.bytes;

    PortRecord *record = FindPortRecord(Handle(2, 9), buffer.data());

    EXPECT_EQ(reinterpret_cast<uint8_t *>(record), buffer.RecordBytes(7));
    EXPECT_EQ(buffer.bytes, before);
}

// Only the low byte selects the record: 0x112 and 0x7FFF12 both end in 0x12. Handle(2, 1) ends in
// 0x21, which shows that type and number are not interchangeable.
TEST(FindPortRecord, SessionsOnOnePortShareTheRecord) {
    Buffer buffer;
    PortRecord *first = FindPortRecord(Handle(1, 2, 0x0001), buffer.data());
    PortRecord *second = FindPortRecord(Handle(1, 2, 0x7FFF), buffer.data());
    PortRecord *other = FindPortRecord(Handle(2, 1), buffer.data());

    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
}

// Type and number are stored in separate bytes, so port 15, 15 is kept as 0x0F 0x0F and stays
// distinct from the free mark 0xFF 0xFF, although its handle byte is 0xFF.
TEST(FindPortRecord, TypeAndNumberFifteenIsNotAFreeSlot) {
    Buffer buffer;
    PortRecord *top = FindPortRecord(Handle(15, 15), buffer.data());
    PortRecord *next = FindPortRecord(Handle(0, 0), buffer.data());

    EXPECT_EQ(reinterpret_cast<uint8_t *>(top), buffer.RecordBytes(0));
    EXPECT_EQ(buffer.bytes[4], 0x0F);
    EXPECT_EQ(buffer.bytes[5], 0x0F);
    // Port 0, 0 is a real port as well: it takes slot 1 and is not mistaken for an empty one.
    EXPECT_EQ(reinterpret_cast<uint8_t *>(next), buffer.RecordBytes(1));
    EXPECT_EQ(FindPortRecord(Handle(15, 15), buffer.data()), top);
}

TEST(FindPortRecord, SeventeenthPortGetsNoRecordAndTheOthersKeepWorking) {
    Buffer buffer;
    PortRecord *records[16];
    for (int port = 0; port < 16; ++port) records[port] = FindPortRecord(Handle(3, port), buffer.data());

    // All 16 slots are bound by now, so a new port gets null and no bound slot is given up for it.
    EXPECT_EQ(FindPortRecord(Handle(4, 0), buffer.data()), nullptr);
    for (int port = 0; port < 16; ++port)
        EXPECT_EQ(FindPortRecord(Handle(3, port), buffer.data()), records[port]) << "port " << port;
}

TEST(FindPortRecord, ReinitialisationClearsHeaderAndRecordsButNotTheJobArea) {
    Buffer buffer;
    std::memset(buffer.data(), 0x5C, buffer.bytes.size());  // no magic: 0x5C5C

    FindPortRecord(Handle(1, 1), buffer.data());

    EXPECT_EQ(buffer.bytes[0], 0);  // jobActive
    for (int i = 36; i < RAVO_STATE_SIZE; ++i) ASSERT_EQ(buffer.bytes[i], 0) << "byte " << i;
    // A caller may pass a buffer of only RAVO_STATE_SIZE bytes, so initialisation must stop there;
    // the 0x5C bytes behind it prove that it does.
    for (size_t i = RAVO_STATE_SIZE; i < buffer.bytes.size(); ++i) ASSERT_EQ(buffer.bytes[i], 0x5C) << "byte " << i;
}

TEST(StateBufferAccess, HeaderAndJobAreaAddresses) {
    Buffer buffer;
    EXPECT_EQ(reinterpret_cast<uint8_t *>(BufferHeaderOf(0x51, buffer.data())), buffer.data());
    // The job area starts right after the last record: 36 + 16 * 154 = 2500.
    EXPECT_EQ(reinterpret_cast<uint8_t *>(JobAreaOf(0x51, buffer.data())), buffer.data() + 2500);
    EXPECT_EQ(buffer.Magic(), 0);  // neither initialises
}

TEST(StateBufferAccess, NullBufferGivesNoRecordHeaderOrJobArea) {
    EXPECT_EQ(FindPortRecord(0x51, nullptr), nullptr);
    EXPECT_EQ(BufferHeaderOf(0x51, nullptr), nullptr);
    EXPECT_EQ(JobAreaOf(0x51, nullptr), nullptr);
}

}  // namespace
}  // namespace ravo
