// The device families the virtual bus can model: memory type and sizes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trelsim {

// How a family's memory is read, written and programmed (0 = no memory).
enum class MemoryType : uint8_t {
    None = 0,
    Nvram = 1,           // scratchpad, copy
    Eprom = 2,           // CRC-8 answers, redirection bytes in status memory
    EpromLarge = 3,      // CRC-16 answers, protection bits in status pages
    EpromSmall = 4,      // CRC-16 answers, status laid out as memory type 2
    SinglePage = 5,      // one page, one address byte
    CounterPages = 6,    // page counters, copy 0x5A
    Eeprom = 7,          // EEPROM pages
    EepromPaged = 8,     // EEPROM pages with checked page reads
    ShortPages = 9,      // 8-byte pages
};

struct FamilyInfo {
    MemoryType memoryType = MemoryType::None;
    uint16_t pages = 0;         // data pages
    uint8_t pageLength = 0;     // bytes per data page
    uint16_t statusPages = 0;   // 8-byte status pages (EPROM types)
    bool overdriveCapable = false;
};

constexpr std::size_t kStatusPageLength = 8;

// The family of a code; codes 0x80 to 0xFF share the entries of 0x00 to 0x7F.
// Unknown families give a FamilyInfo with MemoryType::None and no overdrive.
FamilyInfo LookupFamily(uint8_t familyCode);

// True for the families the virtual bus models, with or without memory.
bool IsModelledFamily(uint8_t familyCode);

}  // namespace trelsim
