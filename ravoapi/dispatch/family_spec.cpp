// GetFamilySpec and RavoGetFamilySpec: the family properties of the port's
// current device.
#include <cstring>

#include "dispatch/current_device.h"
#include "dispatch/family_table.h"
#include "dispatch/memory_types.h"
#include "ravoapi.h"

namespace {

// The family table's record of the current device, or the result to return:
// RAVO_E_SESSION invalid session or no buffer, 0 current number unreadable.
int32_t CurrentFamilyRecord(int32_t session, void *state, const ravo::FamilyRecord *&record) {
    // The null test comes first, so RavoValidSession is not asked about a call without a buffer;
    // an answer other than 1 counts as an invalid session.
    if (state == nullptr || RavoValidSession(session) != 1) return RAVO_E_SESSION;
    uint8_t rom[ravo::kRomBytes];
    if (!ravo::ReadCurrentRom(session, state, rom)) return 0;
    // The first number byte selects the record. The pointer refers to the constant table, not to
    // rom, so it stays valid after this function returns.
    record = &ravo::FamilyRecordFor(rom[0]);
    return RAVO_OK;
}

// maxPage is the highest page number, so 15 gives 16 pages and 255 gives 256, which needs more
// than a byte. Zero is ambiguous and the memory type decides: family 0x14 (type 5) has one page,
// family 0x01 (type 0) has none.
uint16_t DataPageCount(const ravo::FamilyRecord &record) {
    if (record.maxPage != 0) return static_cast<uint16_t>(record.maxPage + 1);
    return record.memoryType != ravo::kNoMemory ? 1 : 0;
}

// The same rule for status pages: 39 gives 40, while a zero means one page for EPROM (family 0x09)
// and none for other memory.
uint16_t StatusPageCount(const ravo::FamilyRecord &record) {
    if (record.maxStatusPage != 0) return static_cast<uint16_t>(record.maxStatusPage + 1);
    return ravo::IsEpromMemory(record.memoryType) ? 1 : 0;
}

}  // namespace

extern "C" int32_t GetFamilySpec(int32_t session, void *state, RavoFamilyProperties *properties) {
    if (properties == nullptr) return RAVO_E_TRANSFER;
    const ravo::FamilyRecord *record = nullptr;
    const int32_t found = CurrentFamilyRecord(session, state, record);
    if (found != RAVO_OK) return found;
    // Catches codes without a row as well as family 0x24, whose row has a description but known
    // set to 0.
    if (record->known == 0) return RAVO_E_FAMILY;
    properties->maxPage = record->maxPage;
    properties->memoryType = record->memoryType;
    properties->bitmapPage = record->bitmapPage;
    properties->maxStatusPage = record->maxStatusPage;
    properties->overdriveCapable = record->overdriveCapable;
    return RAVO_OK;
}

// Bytes 12 to 63 of the record are left as the caller had them.
extern "C" int32_t RavoGetFamilySpec(int32_t session, void *state, RavoFamilySpec *familySpec) {
    if (familySpec == nullptr) return RAVO_E_TRANSFER;
    const ravo::FamilyRecord *record = nullptr;
    const int32_t found = CurrentFamilyRecord(session, state, record);
    if (found != RAVO_OK) return found;
    if (record->known != 1) return RAVO_E_FAMILY;
    familySpec->pageCount = DataPageCount(*record);
    familySpec->pageLength = record->pageLength;
    familySpec->statusPageCount = StatusPageCount(*record);
    familySpec->statusPageLength = record->statusPageLength;
    familySpec->overdriveCapable = record->overdriveCapable;
    // Copies the text with its terminating zero; whatever the caller had behind that stays.
    std::memcpy(familySpec->description, record->description, std::strlen(record->description) + 1);
    familySpec->memoryType = record->memoryType;
    return RAVO_OK;
}
