// RavoFirstFile, RavoNextFile: listing the current directory. A subdirectory
// lists "." and ".." first, then its entries; the root only its entries.
#include <cstring>

#include "dispatch/device_check.h"
#include "filestruct/directory.h"
#include "filestruct/file_handles.h"
#include "filestruct/page_bitmap.h"
#include "ravoapi.h"

namespace ravo {
namespace {

// The highest listing position the port record's byte can hold.
constexpr uint8_t kLastListPosition = 0xFF;

// A dot record: "." or ".." naming a directory by its first page.
int32_t DeliverDotRecord(int32_t handle, void *buffer, const char *name, uint8_t page, uint8_t attribute,
                         FileEntry &out) {
    std::memcpy(out.name, name, 4);
    out.extension = kDirectoryExtension;
    out.startPage = page;
    out.pageCount = 0;
    out.attribute = attribute;
    const int32_t b = ReadBitmap(handle, buffer, out.bitmap);
    return b < 0 ? b : RAVO_OK;
}

}  // namespace
}  // namespace ravo

using namespace ravo;

int32_t RavoFirstFile(int32_t session, void *state, FileEntry *entry) {
    RavoFamilyProperties props{};
    PortRecord *record = nullptr;
    const int32_t ready = CheckFileOperation(session, state, kCheckRead, props, record);
    if (ready != RAVO_OK) return ready;
    if (entry == nullptr) return RAVO_E_TRANSFER;
    record->listPosition = 0;
    CurrentDirectoryPage(session, state);

    if (record->dirDepth > 0) {
        const DirPathLevel &here = record->dirPath[record->dirDepth - 1];
        const int32_t r = DeliverDotRecord(session, state, ".   ", here.startPage, here.attribute, *entry);
        if (r < 0) return r;
    } else {
        const int32_t r = EntryByIndex(session, state, 1, *entry);
        if (r == RAVO_E_ADDRESS) return 0;
        if (r < 0) return r;
    }
    ++record->listPosition;
    return RAVO_FILE_DELIVERED;
}

int32_t RavoNextFile(int32_t session, void *state, FileEntry *entry) {
    PortRecord *record = ValidPortRecord(session, state);
    if (record == nullptr) return RAVO_E_SESSION;
    if (record->listPosition == 0) return RavoFirstFile(session, state, entry);
    // The one-byte position would wrap and start the listing over for ever:
    // no directory of this file structure holds that many records, so the
    // chain is damaged (a cycle).
    if (record->listPosition == kLastListPosition) {
        record->listPosition = 0;
        return RAVO_E_UNSUPPORTED;
    }
    RavoFamilyProperties props{};
    const int32_t check = CheckDevice(session, state, kCheckRead, &props);
    if (check != 1) return check < 0 ? check : RAVO_E_FAMILY;
    if (entry == nullptr) return RAVO_E_TRANSFER;
    CurrentDirectoryPage(session, state);

    const int depth = record->dirDepth;
    if (depth > 0 && record->listPosition == 1) {
        const bool parentIsRoot = depth == 1;
        const uint8_t page = parentIsRoot ? 0 : record->dirPath[depth - 2].startPage;
        const uint8_t attribute = parentIsRoot ? 0 : record->dirPath[depth - 2].attribute;
        const int32_t r = DeliverDotRecord(session, state, "..  ", page, attribute, *entry);
        if (r < 0) return r;
    } else {
        const int16_t n = depth > 0 ? record->listPosition - 1 : record->listPosition + 1;
        const int32_t r = EntryByIndex(session, state, n, *entry);
        if (r == RAVO_E_ADDRESS) {
            record->listPosition = 0;
            return 0;
        }
        if (r < 0) return r;
    }
    ++record->listPosition;
    return RAVO_OK;
}
