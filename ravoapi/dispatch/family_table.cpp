// The device family table: one constant record per family code 0x00-0x7F.
#include "dispatch/family_table.h"

#include <array>

namespace ravo {
namespace {

// Pairs a record with its family code, so that the list above the full table needs rows only for
// populated codes.
struct FamilyRow {
    uint8_t family;
    FamilyRecord record;
};

// known, maxPage, memoryType, bitmapPage, maxStatusPage, overdriveCapable,
// pageLength, statusPageLength, "part,variant,kind".
constexpr FamilyRow kPopulatedRows[] = {
    {0x01, {1, 0, 0, 0, 0, 1, 0, 0, "TB-01A,TB-01B,registration number only"}},
    {0x02, {1, 0, 0, 0, 0, 0, 0, 0, "TB-02A,,password-protected memory"}},
    {0x04, {1, 15, 1, 0, 0, 0, 32, 0, "TB-04A,,512-byte NVRAM with clock"}},
    {0x05, {1, 0, 0, 0, 0, 0, 0, 0, "TB-05A,,addressable switch"}},
    {0x06, {1, 15, 1, 0, 0, 0, 32, 0, "TB-06A,,512-byte NVRAM"}},
    {0x08, {1, 3, 1, 0, 0, 0, 32, 0, "TB-08A,,128-byte NVRAM"}},
    {0x09, {1, 3, 2, 0, 0, 1, 32, 8, "TB-09A,TB-09B,128-byte EPROM"}},
    {0x0A, {1, 63, 1, 1, 0, 1, 32, 0, "TB-0AA,,2048-byte NVRAM"}},
    {0x0B, {1, 63, 3, 8, 39, 1, 32, 8, "TB-0BA,TB-0BB,2048-byte EPROM"}},
    {0x0C, {1, 255, 1, 1, 0, 1, 32, 0, "TB-0CA,,8192-byte NVRAM"}},
    {0x0F, {1, 255, 3, 8, 63, 1, 32, 8, "TB-0FA,,8192-byte EPROM"}},
    {0x10, {1, 0, 0, 0, 0, 0, 0, 0, "TB-10A,,temperature sensor"}},
    {0x11, {1, 1, 2, 0, 0, 0, 32, 8, "TB-11A,,64-byte EPROM with switch"}},
    {0x12, {1, 3, 4, 0, 0, 0, 32, 8, "TB-12A,,128-byte EPROM with two switches"}},
    {0x13, {1, 15, 3, 8, 33, 0, 32, 8, "TB-13A,,512-byte EPROM"}},
    {0x14, {1, 0, 5, 0, 0, 0, 32, 0, "TB-14A,,32-byte EEPROM"}},
    {0x15, {1, 0, 0, 0, 0, 1, 0, 0, "TB-15A,,challenge-response token"}},
    {0x16, {1, 0, 0, 0, 0, 0, 0, 0, "TB-16A,,coprocessor token"}},
    {0x18, {1, 3, 6, 0, 0, 1, 32, 0, "TB-18A,,128-byte secured NVRAM"}},
    {0x1A, {1, 15, 6, 0, 0, 1, 32, 0, "TB-1AA,,512-byte NVRAM with counters"}},
    {0x1C, {1, 3, 6, 0, 0, 1, 32, 0, "TB-1CA,,128-byte NVRAM with switches"}},
    {0x1D, {1, 15, 6, 0, 0, 1, 32, 0, "TB-1DA,TB-1DB,512-byte NVRAM with counters"}},
    {0x1F, {1, 0, 0, 0, 0, 0, 32, 0, "TB-1FA,,bus branch coupler"}},
    {0x20, {1, 2, 9, 0, 0, 1, 8, 0, "TB-20A,,four-channel analogue converter"}},
    {0x21, {1, 15, 8, 1, 0, 1, 32, 0, "TB-21A,TB-21B,temperature logger"}},
    {0x23, {1, 15, 7, 0, 0, 1, 32, 0, "TB-23A,,512-byte EEPROM"}},
    {0x24, {0, 0, 0, 0, 0, 0, 0, 0, "TB-24A,,real-time clock"}},
    {0x40, {1, 15, 1, 0, 0, 0, 32, 0, "TB-40A,,512-byte NVRAM"}},
};

// One record for each value that the 0x7F mask in FamilyRecordFor can yield; size and mask must
// change together, or a lookup could run past the table.
constexpr int kFamilyRecords = 128;

// Starts from all zeros, so a code without a row keeps known at 0 and an empty description. Each
// row is placed by its code, so the order of rows is free, but of two rows with the same code the
// later one silently wins. A code of 0x80 or more would index outside the array, which stops the
// build because the table is a constant expression.
constexpr std::array<FamilyRecord, kFamilyRecords> MakeFamilySpecTable() {
    std::array<FamilyRecord, kFamilyRecords> table{};
    for (const FamilyRow &row : kPopulatedRows) table[row.family] = row.record;
    return table;
}

// Built at compile time, so it can be read during start-up and from several threads without a
// lock.
constexpr std::array<FamilyRecord, kFamilyRecords> kFamilySpecTable = MakeFamilySpecTable();

}  // namespace

// The mask drops the top bit: 0x89 finds the record of 0x09. A reference always comes back, also
// for unpopulated codes, so callers have to test known before using the other fields.
const FamilyRecord &FamilyRecordFor(uint8_t familyCode) { return kFamilySpecTable[familyCode & 0x7F]; }

}  // namespace ravo
