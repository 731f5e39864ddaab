#include "duplicate_copies.h"

#include <algorithm>
#include <vector>

#include "ravo_client/vocabulary.h"
#include "trel/file_format.h"

namespace ravo_check {

namespace {

using Bytes = std::vector<uint8_t>;
using ravo::kEntrySize;

Bytes ReadPacket(DevicePages &pages, int page) {
    uint8_t packet[kMaxPagePacketLength];
    const int32_t length = pages.packet(page, packet);
    return length < 0 ? Bytes{} : Bytes(packet, packet + length);
}

// The packet the library's removal writes for the entry: its packet with the
// gap closed, or, for the only entry of a later packet, the packet before it
// linked past it. Empty when the packets do not read.
Bytes PacketWithout(DevicePages &pages, const Owner &entry) {
    const Bytes holding = ReadPacket(pages, entry.entryPage);
    if (holding.size() < static_cast<size_t>(entry.entryOffset + kEntrySize + 1)) return {};
    if (entry.previousPage >= 0 && holding.size() == kEntrySize + 1) {
        Bytes before = ReadPacket(pages, entry.previousPage);
        if (!before.empty()) before.back() = holding.back();
        return before;
    }
    Bytes without = holding;
    without.erase(without.begin() + entry.entryOffset, without.begin() + entry.entryOffset + kEntrySize);
    return without;
}

bool RemovalPrepared(DevicePages &pages, const Report &report, int owner) {
    const Bytes expected = PacketWithout(pages, report.owners[Index(owner)]);
    if (expected.empty()) return false;
    return std::any_of(report.spent.begin(), report.spent.end(),
                       [&](int page) { return ReadPacket(pages, page) == expected; });
}

bool SameName(const Owner &a, const Owner &b) {
    return a.path.back().name == b.path.back().name && a.path.back().extension == b.path.back().extension;
}

// The library takes out a file, or a directory that holds no entry, by a
// name it accepts; a name the other entry shares in the same directory
// would be ambiguous.
bool LibraryCanRemove(DevicePages &pages, const Owner &copy, const Owner &other) {
    if (!ravo::IsAllowedName(copy.entry.data())) return false;
    if (copy.directory == other.directory && SameName(copy, other)) return false;
    if (copy.role != Owner::Role::Directory) return true;
    uint8_t first[kMaxPagePacketLength];
    const int32_t length = pages.resolvedPacket(copy.entry[ravo::kEntryStartPage], first);
    return length == ravo::kFirstPacketMin && first[length - 1] == 0;
}

}  // namespace

void DecideCopies(DevicePages &pages, Report &report) {
    if (!ravo_client::IsEpromMemory(pages.family().memoryType) || report.spent.empty()) return;
    for (Problem &problem : report.problems) {
        if (problem.kind != ProblemKind::Duplicate) continue;
        const bool later = RemovalPrepared(pages, report, problem.owner);
        const bool earlier = RemovalPrepared(pages, report, problem.otherOwner);
        if (later == earlier) continue;
        problem.copy = later ? problem.owner : problem.otherOwner;
        const int kept = later ? problem.otherOwner : problem.owner;
        problem.copyRemovable = LibraryCanRemove(pages, report.owners[Index(problem.copy)], report.owners[Index(kept)]);
    }
}

}  // namespace ravo_check
