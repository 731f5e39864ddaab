// The constant family table: every record's text is of the stated form, and
// codes 0x80-0xFF share the records of 0x00-0x7F.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dispatch/family_table.h"

namespace ravo {
namespace {

bool AllZero(const FamilyRecord &record) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    for (size_t i = 0; i < sizeof record; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

struct Row {
    uint8_t family, known, maxPage, memoryType, bitmapPage, maxStatusPage, overdriveCapable, pageLength,
        statusPageLength;
};

// The populated rows as the device families define them.
constexpr Row kRows[] = {
    {0x01, 1, 0, 0, 0, 0, 1, 0, 0},    {0x02, 1, 0, 0, 0, 0, 0, 0, 0},   {0x04, 1, 15, 1, 0, 0, 0, 32, 0},
    {0x05, 1, 0, 0, 0, 0, 0, 0, 0},    {0x06, 1, 15, 1, 0, 0, 0, 32, 0}, {0x08, 1, 3, 1, 0, 0, 0, 32, 0},
    {0x09, 1, 3, 2, 0, 0, 1, 32, 8},   {0x0A, 1, 63, 1, 1, 0, 1, 32, 0}, {0x0B, 1, 63, 3, 8, 39, 1, 32, 8},
    {0x0C, 1, 255, 1, 1, 0, 1, 32, 0}, {0x0F, 1, 255, 3, 8, 63, 1, 32, 8}, {0x10, 1, 0, 0, 0, 0, 0, 0, 0},
    {0x11, 1, 1, 2, 0, 0, 0, 32, 8},   {0x12, 1, 3, 4, 0, 0, 0, 32, 8},  {0x13, 1, 15, 3, 8, 33, 0, 32, 8},
    {0x14, 1, 0, 5, 0, 0, 0, 32, 0},   {0x15, 1, 0, 0, 0, 0, 1, 0, 0},   {0x16, 1, 0, 0, 0, 0, 0, 0, 0},
    {0x18, 1, 3, 6, 0, 0, 1, 32, 0},   {0x1A, 1, 15, 6, 0, 0, 1, 32, 0}, {0x1C, 1, 3, 6, 0, 0, 1, 32, 0},
    {0x1D, 1, 15, 6, 0, 0, 1, 32, 0},  {0x1F, 1, 0, 0, 0, 0, 0, 32, 0},  {0x20, 1, 2, 9, 0, 0, 1, 8, 0},
    {0x21, 1, 15, 8, 1, 0, 1, 32, 0},  {0x23, 1, 15, 7, 0, 0, 1, 32, 0}, {0x24, 0, 0, 0, 0, 0, 0, 0, 0},
    {0x40, 1, 15, 1, 0, 0, 0, 32, 0},
};

TEST(FamilyTable, PropertiesOfEveryPopulatedRow) {
    for (const Row &row : kRows) {
        const FamilyRecord &r = FamilyRecordFor(row.family);
        const Row actual{row.family,         r.known,          r.maxPage,    r.memoryType,      r.bitmapPage,
                         r.maxStatusPage,    r.overdriveCapable, r.pageLength, r.statusPageLength};
        EXPECT_EQ(std::memcmp(&actual, &row, sizeof row), 0) << "family " << int{row.family};
    }
}

TEST(FamilyTable, PopulatedRowsCarryAThreeFieldTextAndOthersAreZero) {
    for (int family = 0; family < 128; ++family) {
        const FamilyRecord &record = FamilyRecordFor(static_cast<uint8_t>(family));
        bool populated = false;
        for (const Row &row : kRows) populated = populated || row.family == family;
        if (!populated) {
            EXPECT_TRUE(AllZero(record)) << "family " << family;
            continue;
        }
        const std::string text(record.description, strnlen(record.description, sizeof record.description));
        EXPECT_LE(text.size(), 49u) << "family " << family;
        const size_t firstComma = text.find(',');
        const size_t secondComma = text.find(',', firstComma + 1);
        EXPECT_NE(firstComma, std::string::npos) << text;
        EXPECT_GT(firstComma, 0u) << text;
        EXPECT_NE(secondComma, std::string::npos) << text;
        EXPECT_EQ(text.find(',', secondComma + 1), std::string::npos) << text;
        EXPECT_LT(secondComma + 1, text.size()) << "kind of device missing: " << text;
        EXPECT_EQ(record.known, family == 0x24 ? 0 : 1) << "family " << family;
    }
}

TEST(FamilyTable, HighCodesShareTheLowRecords) {
    for (int family = 0; family < 128; ++family)
        EXPECT_EQ(&FamilyRecordFor(static_cast<uint8_t>(family | 0x80)),
                  &FamilyRecordFor(static_cast<uint8_t>(family)));
}

}  // namespace
}  // namespace ravo
