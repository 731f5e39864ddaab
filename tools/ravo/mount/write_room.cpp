#include "write_room.h"

namespace ravo_tool {

namespace {

constexpr std::size_t kPageContent = 28;
constexpr std::size_t kFirstPacketEntries = 3;
constexpr std::size_t kLaterPacketEntries = 4;
constexpr int kEpromReplaceMoves = 3;

int ContentPages(std::size_t size) {
    const std::size_t pages = (size + kPageContent - 1) / kPageContent;
    return static_cast<int>(pages == 0 ? 1 : pages);
}

// Whether every packet of a directory holding this many entries is full, so
// that a new entry needs a packet of its own. Entries are not moved between
// packets, so a directory with gaps may have room this does not see: the
// count is then one page too many, never too few.
bool DirectoryFull(std::size_t entries) {
    return entries >= kFirstPacketEntries && (entries - kFirstPacketEntries) % kLaterPacketEntries == 0;
}

}  // namespace

WriteRoom PagesToWrite(const WriteRoomQuery &query) {
    WriteRoom room;
    const bool full = DirectoryFull(query.entriesInDirectory);
    if (query.addFile && query.replaces) {
        // Appended bytes fill the last page, then take new ones; the entry stays.
        room.content = ContentPages(query.size) - ContentPages(query.onDevice);
        if (room.content < 0) room.content = 0;
        return room;
    }
    room.content = ContentPages(query.size);
    room.directory = full ? 1 : 0;
    if (query.eprom) {
        const bool replacement = query.replaces && !query.addFile;
        room.directory += replacement ? kEpromReplaceMoves : 1;
    }
    return room;
}

}  // namespace ravo_tool
