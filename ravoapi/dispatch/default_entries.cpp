// Binds the network layer's implementations as the defaults of the optional
// entries that have one.
#include "dispatch/default_entries.h"

#include "network/network_defaults.h"

namespace ravo {
namespace {

// Turns a function's address into the untyped pointer DefaultEntryFor returns. The signature is
// lost here, so whoever calls through the pointer must cast it back to exactly the type the
// function was defined with.
template <typename Function>
void *EntryAddress(Function *function) {
    return reinterpret_cast<void *>(function);
}

}  // namespace

void *DefaultEntryFor(RavoEntryIndex entry) {
    // Each case must pair an index with a default of that entry's own signature; the compiler
    // cannot catch a mismatch, because every address leaves as void *.
    switch (entry) {
        case RAVO_ENTRY_BLOCK_STREAM: return EntryAddress(&DefaultBlockStream);
        case RAVO_ENTRY_READ_PACKET: return EntryAddress(&DefaultReadPacket);
        case RAVO_ENTRY_WRITE_PACKET: return EntryAddress(&DefaultWritePacket);
        case RAVO_ENTRY_BLOCK_IO: return EntryAddress(&DefaultBlockIO);
        case RAVO_ENTRY_EXTENDED_READ_PAGE: return EntryAddress(&DefaultExtendedReadPage);
        case RAVO_ENTRY_PROGRAM_BYTE: return EntryAddress(&DefaultProgramByte);
        case RAVO_ENTRY_STRONG_ACCESS: return EntryAddress(&DefaultStrongAccess);
        case RAVO_ENTRY_STRONG_ALARM_ACCESS: return EntryAddress(&DefaultStrongAlarmAccess);
        case RAVO_ENTRY_AUTO_OVER_DRIVE: return EntryAddress(&DefaultAutoOverDrive);
        case RAVO_ENTRY_ACCESS: return EntryAddress(&DefaultAccess);
        case RAVO_ENTRY_OVER_ACCESS: return EntryAddress(&DefaultOverAccess);
        case RAVO_ENTRY_FIRST: return EntryAddress(&DefaultFirst);
        case RAVO_ENTRY_NEXT: return EntryAddress(&DefaultNext);
        case RAVO_ENTRY_ROM: return EntryAddress(&DefaultRom);
        case RAVO_ENTRY_FIRST_ALARM: return EntryAddress(&DefaultFirstAlarm);
        case RAVO_ENTRY_NEXT_ALARM: return EntryAddress(&DefaultNextAlarm);
        case RAVO_ENTRY_FAMILY_SEARCH_SETUP: return EntryAddress(&DefaultFamilySearchSetup);
        case RAVO_ENTRY_SKIP_FAMILY: return EntryAddress(&DefaultSkipFamily);
        // Null means the entry has no default, as for RAVO_ENTRY_SEARCH or
        // RAVO_ENTRY_PROGRAM_PULSE. An index added without a case of its own also lands here, with
        // no compile error.
        default: return nullptr;
    }
}

}  // namespace ravo
