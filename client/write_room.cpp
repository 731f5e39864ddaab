#include "ravo_client/write_room.h"

#include "ravo_client/vocabulary.h"
#include "trel/file_format.h"

namespace ravo_client {

namespace {

// Whether every packet of a directory holding this many entries is full, so
// that a new entry needs a packet of its own.
bool DirectoryFull(std::size_t entries) {
    const std::size_t first = ravo::kFirstPacketEntries, later = ravo::kLaterPacketEntries;
    return entries >= first && (entries - first) % later == 0;
}

// EPROM: the directory packets a replacement's job changes, each moved once.
int ReplacementMoves(const WriteRoomQuery &query) { return query.directoryPackets == 1 ? 1 : 2; }

}  // namespace

WriteRoom PagesToWrite(const WriteRoomQuery &query) {
    WriteRoom room;
    if (query.addFile && query.replaces) {
        // Appended bytes fill the last page, then take new ones; the entry stays.
        room.content = PagesFor(query.size) - PagesFor(query.onDevice);
        if (room.content < 0) room.content = 0;
        return room;
    }
    room.content = PagesFor(query.size);
    room.directory = DirectoryFull(query.entriesInDirectory) ? 1 : 0;
    if (query.eprom) room.directory += query.replaces && !query.addFile ? ReplacementMoves(query) : 1;
    return room;
}

}  // namespace ravo_client
