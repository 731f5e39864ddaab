#include "filestruct/directory.h"

#include <cstring>

#include "dispatch/bit_array.h"
#include "dispatch/current_device.h"
#include "dispatch/port_records.h"
#include "filestruct/cached_packets.h"
#include "filestruct/file_handles.h"
#include "filestruct/names.h"
#include "filestruct/page_bitmap.h"

namespace ravo {

namespace {

// Reads one packet of a directory chain; its length (1 or more) or a
// failure code. The first packet must carry the header.
int32_t ReadDirectoryPacket(int32_t handle, void *buffer, uint8_t &page, bool first, uint8_t *data) {
    // page is passed by reference: a redirected read leaves in it the page actually reached, which
    // callers compare, store and answer.
    const int32_t length = ReadPacketRetrying(handle, buffer, data, kDataPacket, page);
    if (length < 0) return length;
    // An empty packet has no continuation byte, and callers index data[length - 1] without a
    // further test.
    if (length == 0) return RAVO_E_UNSUPPORTED;
    if (first && (length < kFirstPacketMin || !HasDirectoryMark(data))) return RAVO_E_UNSUPPORTED;
    return length;
}

// The continuation must name a page of the device.
bool ValidNext(uint8_t next, uint8_t maxPage) { return next <= maxPage; }

// Directory pages met so far, and the first pages of the directories still
// to walk, in a search for the directory holding a page.
struct DirectorySearch {
    uint8_t seen[kBitmapBytes] = {0};
    uint8_t pending[kDevicePages] = {0};
    int count = 0;

    // False when the page was met before.
    bool markSeen(uint8_t page) {
        if (TestBit(seen, page)) return false;
        SetBit(seen, page);
        return true;
    }
    void queue(uint8_t start) {
        // Marking before pushing puts a page on the stack at most once, so a subdirectory entry
        // pointing back to an ancestor is not walked again.
        if (markSeen(start)) pending[count++] = start;
    }
};

// Walks the chain of the directory at start, queueing its subdirectories:
// 1 when target is one of its pages, 0 when not, or a failure code.
int32_t WalkForPage(int32_t handle, void *buffer, uint8_t start, uint8_t target, uint8_t maxPage,
                    DirectorySearch &search) {
    uint8_t page = start;
    for (int visited = 0; visited <= maxPage; ++visited) {
        uint8_t data[kMaxPagePacketLength];
        uint8_t read = page;
        const int32_t length = ReadDirectoryPacket(handle, buffer, read, visited == 0, data);
        if (length < 0) return length;
        // page is the number the chain names, read the one reached after redirection; the target
        // may be known by either.
        if (page == target || read == target) return 1;
        // The bound leaves the continuation byte out: a first packet of 15 bytes has one entry, at
        // offset 7, since the next would end at 21, past 14.
        for (int off = visited == 0 ? kHeaderSize : 0; off + kEntrySize <= length - 1; off += kEntrySize) {
            const uint8_t *entry = data + off;
            const bool subdirectory = (entry[4] & 0x7F) == kDirectoryExtension;
            if (subdirectory && entry[5] != 0 && entry[5] <= maxPage) search.queue(entry[5]);
        }
        const uint8_t next = data[length - 1];
        if (next == 0) return 0;
        if (!ValidNext(next, maxPage) || !search.markSeen(next)) return RAVO_E_UNSUPPORTED;
        page = next;
    }
    return RAVO_E_UNSUPPORTED;
}

}  // namespace

int32_t FindEntry(int32_t handle, void *buffer, uint8_t start, FileHandle &loc) {
    RavoFamilyProperties props{};
    if (!ReadFamilyProperties(handle, buffer, props)) return RAVO_E_FAMILY;
    uint8_t page = start;
    uint8_t prev = start;
    for (int visited = 0; visited <= props.maxPage; ++visited) {
        uint8_t data[kMaxPagePacketLength];
        const bool first = visited == 0;
        const int32_t length = ReadDirectoryPacket(handle, buffer, page, first, data);
        if (length < 0) return length;
        for (int off = first ? kHeaderSize : 0; off + kEntrySize <= length - 1; off += kEntrySize) {
            const uint8_t *entry = data + off;
            if (!NameMatches(entry, loc.name) || ExtensionOf(entry[kEntryExtension]) != loc.extension) continue;
            loc.extension = ExtensionOf(entry[kEntryExtension]);
            loc.startPage = entry[kEntryStartPage];
            loc.pageCount = entry[kEntryPageCount];
            loc.attribute = EntryAttribute(entry[kEntryExtension]);
            loc.entryPage = page;
            loc.entryOffset = static_cast<uint8_t>(off);
            // The page of the packet before, or start itself for the first packet; RavoDeleteFile
            // needs it to unlink a packet that loses its only entry.
            loc.prevEntryPage = prev;
            return page;
        }
        const uint8_t next = data[length - 1];
        if (next == 0) return RAVO_E_ADDRESS;
        if (!ValidNext(next, props.maxPage)) return RAVO_E_UNSUPPORTED;
        prev = page;
        page = next;
    }
    return RAVO_E_UNSUPPORTED;
}

int32_t FindInCurrentDirectory(int32_t handle, void *buffer, const uint8_t name[4], uint8_t extension,
                               FileHandle &loc) {
    const int32_t start = CurrentDirectoryPage(handle, buffer);
    if (start < 0) return start;
    // The name goes in before the lookup, so a record passed as loc counts as in use even when
    // nothing is found, and its owner must release it.
    std::memcpy(loc.name, name, 4);
    loc.extension = extension;
    return FindEntry(handle, buffer, static_cast<uint8_t>(start), loc);
}

int32_t EntryByIndex(int32_t handle, void *buffer, int16_t n, FileEntry &out) {
    if (FindPortRecord(handle, buffer) == nullptr || RavoValidSession(handle) != 1) return RAVO_E_SESSION;
    out.name[0] = 0;
    if (n == 0 || n < kPlaceForNewEntry) return RAVO_E_ADDRESS;
    RavoFamilyProperties props{};
    if (!ReadFamilyProperties(handle, buffer, props)) return RAVO_E_FAMILY;
    const int32_t current = CurrentDirectoryPage(handle, buffer);
    if (current < 0) return current;

    uint8_t page = static_cast<uint8_t>(current);
    int count = 0;
    for (int visited = 0; visited <= props.maxPage; ++visited) {
        uint8_t data[kMaxPagePacketLength];
        const bool first = visited == 0;
        const int32_t length = ReadDirectoryPacket(handle, buffer, page, first, data);
        if (length < 0) return length;
        const int header = first ? 1 : 0;
        const uint8_t next = data[length - 1];
        if (!ValidNext(next, props.maxPage)) return RAVO_E_UNSUPPORTED;

        if (n == kPlaceForNewEntry) {
            if (length < kMaxPagePacketLength || next == 0) return page;
        } else {
            const int total = count + length / kEntrySize - header;
            if (total >= n) {
                // Delivered as stored, even when its name is not one the
                // library accepts (blank, or bytes such as 0): one bad name
                // must not hide the rest of the directory from a listing.
                const uint8_t *entry = data + kEntrySize * (n - count + header - 1);
                std::memcpy(out.name, entry, 4);
                out.extension = ExtensionOf(entry[kEntryExtension]);
                out.startPage = entry[kEntryStartPage];
                out.pageCount = entry[kEntryPageCount];
                out.attribute = EntryAttribute(entry[kEntryExtension]);
                const int32_t b = ReadBitmap(handle, buffer, out.bitmap);
                return b < 0 ? b : page;
            }
            count = total;
            if (next == 0) {
                ReadBitmap(handle, buffer, out.bitmap);
                return RAVO_E_ADDRESS;
            }
        }
        page = next;
    }
    return RAVO_E_UNSUPPORTED;
}

int32_t DirectoryHolding(int32_t handle, void *buffer, uint8_t page) {
    RavoFamilyProperties props{};
    if (!ReadFamilyProperties(handle, buffer, props)) return RAVO_E_FAMILY;
    const int32_t current = CurrentDirectoryPage(handle, buffer);
    if (current < 0) return current;
    DirectorySearch search;
    search.queue(0);
    search.queue(static_cast<uint8_t>(current));  // walked first: it holds the page most of the time
    int32_t failure = RAVO_E_ADDRESS;
    while (search.count > 0) {
        const uint8_t start = search.pending[--search.count];
        const int32_t r = WalkForPage(handle, buffer, start, page, props.maxPage, search);
        if (r == 1) return start;
        // One unreadable directory does not stop the search; its code is answered only if the page
        // turns up nowhere.
        if (r < 0 && failure == RAVO_E_ADDRESS) failure = r;
    }
    return failure;
}

int32_t CurrentDirectoryPage(int32_t handle, void *buffer) {
    PortRecord *record = FindPortRecord(handle, buffer);
    if (record == nullptr) return RAVO_E_SESSION;
    uint8_t rom[kRomBytes];
    // An unreadable registration number answers the root but leaves the stored path as it is.
    if (!ReadCurrentRom(handle, buffer, rom)) return 0;
    // A depth above kMaxDirDepth also resets the path to the root; FollowDevice then changes
    // nothing if the device is the same.
    if (std::memcmp(rom, record->pathRom, kRomBytes) != 0 || record->dirDepth > kMaxDirDepth) {
        FollowDevice(*record, rom);
        record->dirDepth = 0;
    }
    if (record->dirDepth == 0) return 0;
    return record->dirPath[record->dirDepth - 1].startPage;
}

}  // namespace ravo
