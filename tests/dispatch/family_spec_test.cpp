// GetFamilySpec and RavoGetFamilySpec on the current number that the module's
// RavoRom delivers.
#include "recording_module.h"

namespace {

// Points the module's current number at a chosen family and compares what the two calls deliver
// with literal expected values. SetUp scripts a valid session and a successful RavoRom, so a test
// only has to choose the family with MakeCurrent; the refusal test overrides these answers case by
// case. Output buffers are prefilled with a pattern, which shows the bytes a call left alone.
class FamilySpecTest : public RecordingModuleTest {
protected:
    void SetUp() override {
        RecordingModuleTest::SetUp();
        act->answers[RAVO_ENTRY_VALID_SESSION] = 1;
        act->answers[RAVO_ENTRY_ROM] = 1;
    }
    // Only the first element selects the family record; no check here depends on the other seven.
    // The recording module hands this number out when a caller asks with rom[0] equal to 0.
    void MakeCurrent(int16_t family) {
        const int16_t rom[8] = {family, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
        std::memcpy(act->rom, rom, sizeof rom);
    }
};

// Seven 16-bit fields leave no padding, so the test can compare a whole case with one memcmp.
struct SpecCase {
    int16_t family;
    uint16_t pageCount, pageLength, statusPageCount, statusPageLength, overdriveCapable, memoryType;
};

TEST_F(FamilySpecTest, RecordCountsPagesFromTheTable) {
    const SpecCase cases[] = {
        {0x01, 0, 0, 0, 0, 1, 0},      // no memory
        {0x14, 1, 32, 0, 0, 0, 5},     // maxPage 0 with memory: one page
        {0x09, 4, 32, 1, 8, 1, 2},     // maxStatusPage 0, type 2: one status page
        {0x0B, 64, 32, 40, 8, 1, 3},
        {0x8C, 256, 32, 0, 0, 1, 1},   // shares the record of 0x0C
        {0x20, 3, 8, 0, 0, 1, 9},
        {0x1F, 0, 32, 0, 0, 0, 0},
    };
    for (const SpecCase &c : cases) {
        MakeCurrent(c.family);
        RavoFamilySpec familySpec;
        std::memset(&familySpec, 0xEE, sizeof familySpec);
        ASSERT_EQ(RavoGetFamilySpec(kSession, state.data(), &familySpec), 1) << c.family;
        const SpecCase actual{c.family,         familySpec.pageCount,        familySpec.pageLength, familySpec.statusPageCount,
                              familySpec.statusPageLength, familySpec.overdriveCapable, familySpec.memoryType};
        EXPECT_EQ(std::memcmp(&actual, &c, sizeof c), 0) << "family " << c.family;
        EXPECT_LE(std::strlen(familySpec.description), 49u);
        for (uint8_t byte : familySpec.reserved) EXPECT_EQ(byte, 0xEE) << "bytes 12 to 63 are not written";
    }
}

TEST_F(FamilySpecTest, PropertiesFillBytesOneToFiveOnly) {
    MakeCurrent(0x0F);
    uint8_t out[6] = {0xAA, 0, 0, 0, 0, 0};
    ASSERT_EQ(GetFamilySpec(kSession, state.data(), reinterpret_cast<RavoFamilyProperties *>(out)), 1);
    // Byte 0 must still be 0xAA. The zeros put in bytes 1 to 5 all differ from the expected
    // values, so a byte left unwritten fails the comparison.
    const uint8_t expected[6] = {0xAA, 255, 3, 8, 63, 1};
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
}

struct RefusalCase {
    const char *what;
    int32_t validAnswer;
    int32_t romAnswer;
    int16_t family;
    bool nullState;
    int32_t expected;
};

TEST_F(FamilySpecTest, RefusalsLeaveTheOutputUntouched) {
    const RefusalCase cases[] = {
        {"session not valid", 0, 1, 0x0C, false, RAVO_E_SESSION},
        {"driver failure for the session", -201, 1, 0x0C, false, RAVO_E_SESSION},
        {"null state buffer", 1, 1, 0x0C, true, RAVO_E_SESSION},
        {"current number unreadable", 1, 0, 0x0C, false, 0},
        {"family with text but not known", 1, 1, 0x24, false, RAVO_E_FAMILY},
        {"number never set: family 0x00", 1, 1, 0x00, false, RAVO_E_FAMILY},
        {"family absent from the table", 1, 1, 0x7E, false, RAVO_E_FAMILY},
    };
    // Each case breaks one condition and keeps the others good, so its result can come from that
    // condition alone. -201 shows that a nonzero answer does not by itself make a session valid,
    // and an unreadable number gives 0.
    for (const RefusalCase &c : cases) {
        act->answers[RAVO_ENTRY_VALID_SESSION] = c.validAnswer;
        act->answers[RAVO_ENTRY_ROM] = c.romAnswer;
        MakeCurrent(c.family);
        void *st = c.nullState ? nullptr : state.data();
        RavoFamilySpec familySpec;
        std::memset(&familySpec, 0xEE, sizeof familySpec);
        uint8_t properties[6];
        std::memset(properties, 0xEE, sizeof properties);

        EXPECT_EQ(RavoGetFamilySpec(kSession, st, &familySpec), c.expected) << c.what;
        EXPECT_EQ(GetFamilySpec(kSession, st, reinterpret_cast<RavoFamilyProperties *>(properties)), c.expected)
            << c.what;
        const auto *specBytes = reinterpret_cast<const uint8_t *>(&familySpec);
        for (size_t i = 0; i < sizeof familySpec; ++i) ASSERT_EQ(specBytes[i], 0xEE) << c.what;
        for (uint8_t byte : properties) ASSERT_EQ(byte, 0xEE) << c.what;
    }
}

}  // namespace
