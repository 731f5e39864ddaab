// The constant family table: its records hold together, codes 0x80-0xFF
// share the records of 0x00-0x7F, and every family agrees with the virtual
// bus's own model of it (sim/families.h), written independently.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dispatch/family_table.h"
#include "sim/families.h"

namespace ravo {
namespace {

constexpr int kFamilyCodes = 128;
constexpr uint8_t kStatusPageLength = 8;
// The root's header holds the bitmap of pages 0 to 32; a larger device keeps
// it in a bitmap file of 28 bytes (224 pages) per page.
constexpr int kMaxRootBitmapPage = 32;
constexpr int kPagesPerBitmapFilePage = 28 * 8;
// Paged EPROM status memory: write protection from byte 0, redirection
// protection from byte 32, the used marks (the bitmap) from byte 64, one bit
// per page.
constexpr int kUsedMarksStatusByte = 64;

bool AllZero(const FamilyRecord &record) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    for (size_t i = 0; i < sizeof record; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

bool HasText(const FamilyRecord &record) { return record.description[0] != 0; }

bool IsEprom(int memoryType) { return memoryType >= 2 && memoryType <= 4; }
bool IsWritable(int memoryType) { return memoryType == 1 || (memoryType >= 5 && memoryType <= 8); }

int DivideRoundingUp(int value, int by) { return (value + by - 1) / by; }

// Runs check(code, record) for the codes 0x00 to 0x7F.
template <typename Check>
void ForEachFamily(Check check) {
    for (int code = 0; code < kFamilyCodes; ++code) {
        SCOPED_TRACE("family " + std::to_string(code));
        check(static_cast<uint8_t>(code), FamilyRecordFor(static_cast<uint8_t>(code)));
    }
}

TEST(FamilyTable, RecordWithATextHasThreeFieldsAndOneWithoutIsAllZero) {
    ForEachFamily([](uint8_t, const FamilyRecord &record) {
        if (!HasText(record)) {
            EXPECT_TRUE(AllZero(record));
            return;
        }
        const std::string text(record.description, strnlen(record.description, sizeof record.description));
        EXPECT_LE(text.size(), 49u);
        const size_t firstComma = text.find(',');
        const size_t secondComma = text.find(',', firstComma + 1);
        EXPECT_NE(firstComma, std::string::npos) << text;
        EXPECT_GT(firstComma, 0u) << text;
        EXPECT_NE(secondComma, std::string::npos) << text;
        EXPECT_EQ(text.find(',', secondComma + 1), std::string::npos) << text;
        EXPECT_LT(secondComma + 1, text.size()) << "kind of device missing: " << text;
    });
}

// The library knows exactly the families the virtual bus models; a record
// it does not know carries its text and nothing else.
TEST(FamilyTable, KnownExactlyWhenTheVirtualBusModelsIt) {
    ForEachFamily([](uint8_t code, const FamilyRecord &record) {
        EXPECT_EQ(record.known == 1, trelsim::IsModelledFamily(code));
        EXPECT_LE(record.known, 1);
        if (record.known == 0) {
            FamilyRecord withoutText = record;
            std::memset(withoutText.description, 0, sizeof withoutText.description);
            EXPECT_TRUE(AllZero(withoutText));
        }
    });
}

TEST(FamilyTable, MemoryAgreesWithTheVirtualBus) {
    ForEachFamily([](uint8_t code, const FamilyRecord &record) {
        const trelsim::FamilyInfo model = trelsim::LookupFamily(code);
        EXPECT_EQ(record.memoryType, static_cast<int>(model.memoryType));
        EXPECT_EQ(record.overdriveCapable, model.overdriveCapable ? 1 : 0);
        if (record.memoryType == 0) {
            EXPECT_EQ(record.maxPage, 0);
            EXPECT_EQ(record.maxStatusPage, 0);
            return;
        }
        EXPECT_EQ(record.maxPage + 1, model.pages);
        EXPECT_EQ(record.pageLength, model.pageLength);
        EXPECT_EQ(IsEprom(record.memoryType) ? record.maxStatusPage + 1 : 0, model.statusPages);
    });
}

TEST(FamilyTable, StatusMemoryOnlyOnEprom) {
    ForEachFamily([](uint8_t, const FamilyRecord &record) {
        const bool eprom = IsEprom(record.memoryType);
        EXPECT_EQ(record.statusPageLength, eprom ? kStatusPageLength : 0);
        if (!eprom) {
            EXPECT_EQ(record.maxStatusPage, 0);
        }
    });
}

// Where the file structure keeps the bitmap: in the root while the device
// has at most 33 pages, else in a bitmap file from the bitmap page on; on
// EPROM with paged status memory in the used marks; on the other EPROM types
// in the status memory's own bytes.
TEST(FamilyTable, BitmapPagesLieInsideTheMemoryThatHoldsThem) {
    ForEachFamily([](uint8_t, const FamilyRecord &record) {
        const int pages = record.maxPage + 1;
        if (IsWritable(record.memoryType) && record.maxPage > kMaxRootBitmapPage) {
            const int filePages = DivideRoundingUp(pages, kPagesPerBitmapFilePage);
            EXPECT_GE(record.bitmapPage, 1) << "page 0 holds the root";
            EXPECT_LE(record.bitmapPage + filePages - 1, record.maxPage);
        } else if (record.memoryType == 3) {
            const int statusPages = DivideRoundingUp(DivideRoundingUp(pages, 8), kStatusPageLength);
            EXPECT_EQ(record.bitmapPage, kUsedMarksStatusByte / kStatusPageLength);
            EXPECT_LE(record.bitmapPage + statusPages - 1, record.maxStatusPage);
        } else if (IsWritable(record.memoryType)) {
            EXPECT_LE(record.bitmapPage, record.maxPage);
        } else {
            EXPECT_EQ(record.bitmapPage, 0);
        }
    });
}

TEST(FamilyTable, HighCodesShareTheLowRecords) {
    for (int family = 0; family < kFamilyCodes; ++family)
        EXPECT_EQ(&FamilyRecordFor(static_cast<uint8_t>(family | 0x80)),
                  &FamilyRecordFor(static_cast<uint8_t>(family)));
}

}  // namespace
}  // namespace ravo
