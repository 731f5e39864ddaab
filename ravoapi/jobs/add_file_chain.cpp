// Finding the write position in the chain of an open add-file, as the job
// will leave it (pending pages are read from the job).
#include "dispatch/check_codes.h"
#include "filestruct/cached_packets.h"
#include "jobs/add_file.h"
#include "jobs/job_pages.h"
#include "ravoapi.h"

namespace ravo {
namespace {

// Position after the last content byte that is not erased; 1 when none is.
int AppendPosition(const uint8_t *raw) {
    // Scanning down from byte 28 keeps erased bytes lying between written ones as content. With
    // byte 28 written the result is 29, the full position.
    for (int i = kContentPerPage; i >= 1; --i) {
        if (raw[i] != kErased) return i + 1;
    }
    return 1;
}

}  // namespace

bool TerminatedOnDevice(const uint8_t *raw, uint8_t page) {
    if (raw[0] != kJobImageBytes) return false;
    // Seeding with the page number ties the check code to this page, so the same 32 bytes read
    // from another page do not pass.
    uint16_t crc = page;
    for (int i = 0; i <= kJobImageBytes; ++i) crc = Crc16Step(crc, raw[i]);
    crc = Crc16Step(crc, raw[kJobImageBytes + 1]);
    crc = Crc16Step(crc, raw[kJobImageBytes + 2]);
    return crc == kCrc16Residue;
}

int32_t LocateInChain(int32_t handle, void *buffer, const FileHandle &file, int16_t mode, int offset,
                      uint8_t maxPage, AddFileCursor &cursor) {
    uint8_t raw[kPageReadBufferBytes];
    uint8_t page = file.startPage;
    // base is the content offset of the page's first byte. At most maxPage + 1 pages are read, so
    // a chain that links back into itself still ends the loop.
    for (int base = 0, visited = 0; visited <= maxPage; ++visited, base += kContentPerPage) {
        const int32_t r = RawPageRead(handle, buffer, raw, page);
        if (r < 0) return r;
        if (r < kPageBytes) return RAVO_E_UNSUPPORTED;
        const uint8_t link = raw[kAddFileLinkByte];
        if (raw[0] != kErased) {
            if (!TerminatedOnDevice(raw, page) || link == kTerminatedLink) return RAVO_E_TERMINATED;
            // An offset inside a terminated page cannot be written, as its bytes are already
            // covered by the check code.
            if (mode != kAppendMode && offset < base + kContentPerPage) return RAVO_E_TERMINATED;
            page = link;
            continue;
        }
        if (mode == kAppendMode && link == kErased) {
            const int position = AppendPosition(raw);
            // On the third page base is 56; with bytes 1 to 4 written, position is 5 and the
            // offset 60.
            cursor = AddFileCursor{page, position, base + position - 1};
            return 1;
        }
        if (mode != kAppendMode && offset < base + kContentPerPage) {
            cursor = AddFileCursor{page, 1 + offset - base, offset};
            return 1;
        }
        if (mode != kAppendMode && link == kErased) {
            // The cursor can lie before the requested offset: in a two-page chain, offset 100
            // gives cursor offset 56.
            cursor = AddFileCursor{page, kFullPosition, base + kContentPerPage};
            return 1;
        }
        page = link;
    }
    return RAVO_E_UNSUPPORTED;
}

}  // namespace ravo
