/*
 * Answers what memory a device family has, from one constant table searched by family code. The
 * public lookups all reach the table through FindFamily, so a code is matched the same way for
 * each of them. A code without a row ends up with both sizes 0.
 */
#include "sim/families.h"

#include "sim/device_spec.h"

namespace trelsim {

namespace {

struct FamilyRow {
    uint8_t code;
    FamilyInfo info;
};

using M = MemoryType;

// Families of the host's family table; type 0 rows matter for overdrive only.
constexpr FamilyRow kFamilies[] = {
    {0x01, {M::None, 0, 0, 0, true}},
    {0x02, {M::None, 0, 0, 0, false}},
    {0x04, {M::Nvram, 16, 32, 0, false}},
    {0x05, {M::None, 0, 0, 0, false}},
    {0x06, {M::Nvram, 16, 32, 0, false}},
    {0x08, {M::Nvram, 4, 32, 0, false}},
    {0x09, {M::Eprom, 4, 32, 1, true}},
    {0x0A, {M::Nvram, 64, 32, 0, true}},
    {0x0B, {M::EpromLarge, 64, 32, 40, true}},
    {0x0C, {M::Nvram, 256, 32, 0, true}},
    {0x0F, {M::EpromLarge, 256, 32, 64, true}},
    {0x10, {M::None, 0, 0, 0, false}},
    {0x11, {M::Eprom, 2, 32, 1, false}},
    {0x12, {M::EpromSmall, 4, 32, 1, false}},
    {0x13, {M::EpromLarge, 16, 32, 34, false}},
    {0x14, {M::SinglePage, 1, 32, 0, false}},
    {0x15, {M::None, 0, 0, 0, true}},
    {0x16, {M::None, 0, 0, 0, false}},
    {0x18, {M::CounterPages, 4, 32, 0, true}},
    {0x1A, {M::CounterPages, 16, 32, 0, true}},
    {0x1C, {M::CounterPages, 4, 32, 0, true}},
    {0x1D, {M::CounterPages, 16, 32, 0, true}},
    {0x1F, {M::None, 0, 0, 0, false}},
    {0x20, {M::ShortPages, 3, 8, 0, true}},
    {0x21, {M::EepromPaged, 16, 32, 0, true}},
    {0x23, {M::Eeprom, 16, 32, 0, true}},
    {0x40, {M::Nvram, 16, 32, 0, false}},
};

// Returns a pointer into the table, or null when no row matches. Bit 7 is dropped first, so 0x89
// finds the row of 0x09.
const FamilyRow *FindFamily(uint8_t familyCode) {
    const uint8_t code = familyCode & 0x7F;
    for (const FamilyRow &row : kFamilies)
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace

FamilyInfo LookupFamily(uint8_t familyCode) {
    const FamilyRow *row = FindFamily(familyCode);
    return row != nullptr ? row->info : FamilyInfo{};
}

// Tells a family without memory from an unknown one, which LookupFamily reports with the same
// MemoryType::None.
bool IsModelledFamily(uint8_t familyCode) { return FindFamily(familyCode) != nullptr; }

std::size_t DataMemorySize(uint8_t familyCode) {
    const FamilyInfo family = LookupFamily(familyCode);
    if (family.memoryType == MemoryType::None) return 0;
    // Family 0x20 has 3 pages of 8 bytes, which gives 24.
    return std::size_t{family.pages} * family.pageLength;
}

// Family 0x0B has 40 status pages, so 40 * 8 = 320 bytes.
std::size_t StatusMemorySize(uint8_t familyCode) {
    return std::size_t{LookupFamily(familyCode).statusPages} * kStatusPageLength;
}

}  // namespace trelsim
