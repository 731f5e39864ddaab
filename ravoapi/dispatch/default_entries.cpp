// Placeholders for ravoapi's own implementations of the optional entries that
// have a default. Each answers -201 (as a missing entry) until the network
// layer's implementations take their place in this table.
#include "dispatch/default_entries.h"

namespace ravo {
namespace {

int32_t PlaceholderBlockStream(int32_t, uint8_t *, int16_t) { return RAVO_E_NO_DRIVER; }
int32_t PlaceholderReadPacket(int32_t, void *, int16_t, uint8_t *, int16_t) { return RAVO_E_NO_DRIVER; }
int32_t PlaceholderWritePacket(int32_t, void *, int16_t, const uint8_t *, int16_t) { return RAVO_E_NO_DRIVER; }
int32_t PlaceholderBlockIO(int32_t, uint8_t *, int16_t) { return RAVO_E_NO_DRIVER; }
int32_t PlaceholderExtendedReadPage(int32_t, void *, int16_t, uint8_t *, int16_t) { return RAVO_E_NO_DRIVER; }
int32_t PlaceholderProgramByte(int32_t, void *, int16_t, int16_t, int16_t, int16_t *, int16_t) {
    return RAVO_E_NO_DRIVER;
}
int32_t PlaceholderStateEntry(int32_t, void *) { return RAVO_E_NO_DRIVER; }
int32_t PlaceholderAutoOverDrive(int32_t, void *, int16_t) { return RAVO_E_NO_DRIVER; }
int32_t PlaceholderRom(int32_t, void *, int16_t[8]) { return RAVO_E_NO_DRIVER; }
int32_t PlaceholderFamilySearchSetup(int32_t, void *, int16_t) { return RAVO_E_NO_DRIVER; }

template <typename Fn>
void *Address(Fn fn) {
    return reinterpret_cast<void *>(fn);
}

}  // namespace

void *DefaultEntryFor(RavoEntryIndex entry) {
    switch (entry) {
        case RAVO_ENTRY_BLOCK_STREAM: return Address(&PlaceholderBlockStream);
        case RAVO_ENTRY_READ_PACKET: return Address(&PlaceholderReadPacket);
        case RAVO_ENTRY_WRITE_PACKET: return Address(&PlaceholderWritePacket);
        case RAVO_ENTRY_BLOCK_IO: return Address(&PlaceholderBlockIO);
        case RAVO_ENTRY_EXTENDED_READ_PAGE: return Address(&PlaceholderExtendedReadPage);
        case RAVO_ENTRY_PROGRAM_BYTE: return Address(&PlaceholderProgramByte);
        case RAVO_ENTRY_STRONG_ACCESS:
        case RAVO_ENTRY_STRONG_ALARM_ACCESS:
        case RAVO_ENTRY_ACCESS:
        case RAVO_ENTRY_OVER_ACCESS:
        case RAVO_ENTRY_FIRST:
        case RAVO_ENTRY_NEXT:
        case RAVO_ENTRY_FIRST_ALARM:
        case RAVO_ENTRY_NEXT_ALARM:
        case RAVO_ENTRY_SKIP_FAMILY: return Address(&PlaceholderStateEntry);
        case RAVO_ENTRY_AUTO_OVER_DRIVE: return Address(&PlaceholderAutoOverDrive);
        case RAVO_ENTRY_ROM: return Address(&PlaceholderRom);
        case RAVO_ENTRY_FAMILY_SEARCH_SETUP: return Address(&PlaceholderFamilySearchSetup);
        default: return nullptr;
    }
}

}  // namespace ravo
