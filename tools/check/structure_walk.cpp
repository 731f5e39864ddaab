// CheckStructure: the walk over every directory and chain, and the
// comparison of the pages it reached with the page bitmap.
#include <deque>

#include "device_bitmap.h"
#include "duplicate_copies.h"
#include "ravo_client/vocabulary.h"
#include "spent_pages.h"
#include "structure_check.h"
#include "trel/file_format.h"

namespace ravo_check {

namespace {

using ravo::kEntrySize;

constexpr int kNoOwner = -1;

// A directory still to be walked: its first page and its owner.
struct PendingDirectory {
    int firstPage;
    int owner;
};

class Walker {
  public:
    Walker(DevicePages &pages, Report &report) : pages_(pages), report_(report) {
        owners_.fill(kNoOwner);
        entryStarts_.fill(false);
    }

    int addOwner(Owner::Role role, std::vector<Owner::Name> path) {
        Owner owner;
        owner.role = role;
        owner.path = std::move(path);
        report_.owners.push_back(owner);
        return static_cast<int>(report_.owners.size()) - 1;
    }

    // Takes page for owner; false (and a problem) when it is past the
    // memory or already taken. entryStart: the page is the first page that
    // owner's directory entry names.
    bool claim(int page, int owner, bool entryStart = false) {
        if (page >= pages_.pageCount()) {
            add({ProblemKind::PastMemory, page, owner});
            return false;
        }
        if (owners_[Index(page)] != kNoOwner) {
            const int earlier = owners_[Index(page)];
            const bool loop = earlier == owner || leadsBackTo(owner, earlier);
            const bool twice = !loop && entryStart && entryStarts_[Index(page)] && listedTwice(owner, earlier);
            Problem problem{loop ? ProblemKind::Cycle : twice ? ProblemKind::Duplicate : ProblemKind::CrossLinked,
                            page, owner};
            if (!loop) problem.otherOwner = earlier;
            add(problem);
            return false;
        }
        owners_[Index(page)] = owner;
        entryStarts_[Index(page)] = entryStart;
        return true;
    }

    // Two entries that start at the same page name one thing when both are
    // directories, or both files of the same page count; otherwise one of
    // them is damaged, and the page is cross-linked.
    bool listedTwice(int owner, int earlier) const {
        const Owner &a = report_.owners[Index(owner)], &b = report_.owners[Index(earlier)];
        if (a.role != b.role) return false;
        return a.role == Owner::Role::Directory ||
               (a.role == Owner::Role::File && a.entry[ravo::kEntryPageCount] == b.entry[ravo::kEntryPageCount]);
    }

    // A directory whose entry names the page of a directory above it.
    bool leadsBackTo(int owner, int earlier) const {
        const Owner &from = report_.owners[Index(owner)], &to = report_.owners[Index(earlier)];
        if (from.role != Owner::Role::Directory || (to.role != Owner::Role::Directory && to.role != Owner::Role::Root))
            return false;
        if (to.path.size() >= from.path.size()) return false;
        for (std::size_t i = 0; i < to.path.size(); ++i)
            if (to.path[i].name != from.path[i].name || to.path[i].extension != from.path[i].extension) return false;
        return true;
    }

    bool reached(int page) const { return owners_[Index(page)] != kNoOwner; }
    int ownerOf(int page) const { return owners_[Index(page)]; }

    // The root and every directory below it, breadth first.
    void walkDirectories(int rootOwner) {
        directories_.push_back({0, rootOwner});
        while (!directories_.empty()) {
            const PendingDirectory next = directories_.front();
            directories_.pop_front();
            ++report_.directories;
            walkDirectory(next);
        }
    }

    void add(const Problem &problem) { report_.problems.push_back(problem); }
    void setRoot(int owner) { rootOwner_ = owner; }

  private:
    // Reads the packet of page for owner, following EPROM redirections (each
    // page on the way taken too): its length, or -1 after a problem.
    int readPacket(int &page, int owner, uint8_t packet[kMaxPagePacketLength]) {
        int32_t length = pages_.packet(page, packet);
        for (int hops = 0; length == RAVO_E_REDIRECTED; ++hops) {
            if (hops > pages_.pageCount() || !claim(packet[0], owner)) {
                if (hops > pages_.pageCount()) add({ProblemKind::Cycle, page, owner});
                return -1;
            }
            page = packet[0];
            length = pages_.packet(page, packet);
        }
        if (length <= 0) {
            add({ProblemKind::DamagedPacket, page, owner});
            return -1;
        }
        return length;
    }

    // A chain of packets from first, each ending with the link to the next;
    // `each` sees every packet. The number of pages, or -1 after a problem.
    template <typename EachPacket>
    int walkChain(int first, int owner, EachPacket each) {
        int count = 0;
        for (int page = first;;) {
            if (!claim(page, owner, count == 0 && owner != rootOwner_)) return -1;
            uint8_t packet[kMaxPagePacketLength];
            const int length = readPacket(page, owner, packet);
            if (length < 0) return -1;
            ++count;
            if (!each(page, packet, length, count == 1)) return -1;
            page = packet[length - 1];
            if (page == 0) return count;
        }
    }

    // An open add-file: raw pages linked by their byte 29, erased on the last.
    int walkRawChain(int first, int owner) {
        int count = 0;
        for (int page = first;;) {
            if (!claim(page, owner, count == 0)) return -1;
            uint8_t raw[kPageReadBufferBytes];
            int32_t r = pages_.page(page, ravo::kDataMemory, raw);
            // Memory types 3 and 4 give the replacing page after the page.
            for (int hops = 0; r >= ravo::kPageBytes && raw[ravo::kPageBytes] != 0; ++hops) {
                const int target = raw[ravo::kPageBytes];
                if (hops > pages_.pageCount()) add({ProblemKind::Cycle, page, owner});
                if (hops > pages_.pageCount() || !claim(target, owner)) return -1;
                page = target;
                r = pages_.page(page, ravo::kDataMemory, raw);
            }
            if (r < ravo::kPageBytes || raw[0] != ravo::kErased) {
                add({ProblemKind::DamagedPacket, page, owner});
                return -1;
            }
            ++count;
            if (raw[ravo::kAddFileLinkByte] == ravo::kErased) return count;
            page = raw[ravo::kAddFileLinkByte];
        }
    }

    void walkDirectory(const PendingDirectory &directory) {
        const std::vector<Owner::Name> path = report_.owners[Index(directory.owner)].path;
        int previous = -1;
        walkChain(directory.firstPage, directory.owner,
                  [&](int page, const uint8_t *packet, int length, bool first) {
                      if (!DirectoryLayout(packet, length, first)) {
                          add({ProblemKind::BadDirectory, page, directory.owner});
                          return false;
                      }
                      for (int at = first ? ravo::kHeaderSize : 0; at + kEntrySize < length; at += kEntrySize)
                          entry(packet + at, path, {directory.owner, page, at, previous});
                      previous = page;
                      return true;
                  });
    }

    static bool DirectoryLayout(const uint8_t *packet, int length, bool first) {
        return first ? ravo::IsFirstDirectoryPacket(packet, length) : ravo::IsLaterDirectoryPacket(length);
    }

    // Where an entry stands: its directory's owner, the page of its packet,
    // its offset there, and the page of the packet before.
    struct Place {
        int directory;
        int page;
        int offset;
        int previous;
    };

    int addEntryOwner(Owner::Role role, std::vector<Owner::Name> path, const uint8_t *bytes, const Place &place) {
        const int index = addOwner(role, std::move(path));
        Owner &owner = report_.owners[Index(index)];
        std::copy(bytes, bytes + kEntrySize, owner.entry.begin());
        owner.directory = place.directory;
        owner.entryPage = place.page;
        owner.entryOffset = place.offset;
        owner.previousPage = place.previous;
        return index;
    }

    void entry(const uint8_t *bytes, std::vector<Owner::Name> path, const Place &place) {
        Owner::Name name{{bytes[0], bytes[1], bytes[2], bytes[3]}, ravo::ExtensionOf(bytes[ravo::kEntryExtension])};
        path.push_back(name);
        const int start = bytes[ravo::kEntryStartPage];
        const int pageCount = bytes[ravo::kEntryPageCount];
        const bool directory = name.extension == ravo::kDirectoryExtension;
        const int owner = addEntryOwner(directory ? Owner::Role::Directory : Owner::Role::File, path, bytes, place);
        if (!ravo::IsAllowedName(bytes)) add({ProblemKind::BadName, start, owner});
        if (directory) {
            directories_.push_back({start, owner});
            return;
        }
        ++report_.files;
        const bool openAddFile = name.extension == ravo::kAddFileExtension && pageCount == 0 &&
                                 ravo_client::IsEpromMemory(pages_.family().memoryType);
        const int found = openAddFile ? walkRawChain(start, owner)
                                      : walkChain(start, owner, [](int, const uint8_t *, int, bool) { return true; });
        if (!openAddFile && found >= 0 && found != pageCount)
            add({ProblemKind::PageCountDiffers, start, owner, kNoOwner, pageCount, found});
    }

    DevicePages &pages_;
    Report &report_;
    std::array<int, ravo::kDevicePages> owners_;
    std::array<bool, ravo::kDevicePages> entryStarts_;  // taken as the first page an entry names
    int rootOwner_ = kNoOwner;
    std::deque<PendingDirectory> directories_;
};

// Pages in use marked free, and pages marked used that nothing reaches:
// leaked, or on EPROM spent when they hold what a program job leaves.
void CompareWithBitmap(const Walker &walker, const DeviceBitmap &bitmap, DevicePages &pages, Report &report) {
    const bool eprom = ravo_client::IsEpromMemory(pages.family().memoryType);
    for (int page = 0; page < pages.pageCount(); ++page) {
        if (bitmap.used(page)) ++report.pagesInUse;
        if (walker.reached(page) && !bitmap.used(page)) {
            report.problems.push_back({ProblemKind::MarkedFree, page, walker.ownerOf(page)});
        } else if (!walker.reached(page) && bitmap.used(page)) {
            const LeftPage left = eprom ? WhatIsLeft(pages, page) : LeftPage::Unknown;
            if (left == LeftPage::ByJob) {
                report.spent.push_back(page);
                continue;
            }
            Problem leak{ProblemKind::Leaked, page, kNoOwner};
            leak.erased = left == LeftPage::Erased;
            report.problems.push_back(leak);
            report.leaked.push_back(page);
        }
    }
}

}  // namespace

bool WritableBitmap(int memoryType) { return ravo_client::IsWritableMemory(memoryType); }

bool AllowedName(const std::array<uint8_t, 4> &name) { return ravo::IsAllowedName(name.data()); }

bool Report::repairable() const {
    if (failure != 0 || leaked.empty() || !WritableBitmap(memoryType)) return false;
    for (const Problem &problem : problems)
        if (problem.kind != ProblemKind::Leaked) return false;
    return true;
}

bool Report::duplicatesRemovable() const {
    if (failure != 0 || !ravo_client::IsEpromMemory(memoryType)) return false;
    bool any = false;
    for (const Problem &problem : problems) {
        if (problem.kind == ProblemKind::Duplicate) {
            any = any || (problem.copy >= 0 && problem.copyRemovable);
        } else if (problem.kind != ProblemKind::Leaked && problem.kind != ProblemKind::BadName) {
            return false;
        }
    }
    return any;
}

Report CheckStructure(int32_t session, void *state) {
    Report report;
    RavoFamilyProperties family{};
    const int32_t known = GetFamilySpec(session, state, &family);
    if (known != RAVO_OK) {
        report.failure = known < 0 ? known : RAVO_E_FAMILY;
        return report;
    }
    report.memoryType = family.memoryType;
    report.pages = family.maxPage + 1;
    if (!ravo_client::HoldsFileStructure(family.memoryType)) {
        report.failure = RAVO_E_NOT_SERVED;
        return report;
    }
    DevicePages pages(session, state, family);
    Walker walker(pages, report);
    const int root = walker.addOwner(Owner::Role::Root, {});
    walker.setRoot(root);

    uint8_t rootPacket[kMaxPagePacketLength];
    const int32_t rootLength = pages.resolvedPacket(0, rootPacket);
    if (rootLength < ravo::kFirstPacketMin || !ravo::HasDirectoryMark(rootPacket)) {
        walker.add({rootLength < 0 ? ProblemKind::DamagedPacket : ProblemKind::BadDirectory, 0, root});
        return report;  // without a root there is no bitmap to compare with
    }
    const DeviceBitmap bitmap = ReadDeviceBitmap(pages, rootPacket, rootLength);
    const int bitmapOwner = walker.addOwner(Owner::Role::Bitmap, {});
    for (const int page : bitmap.filePages) walker.claim(page, bitmapOwner);
    walker.walkDirectories(root);
    if (!bitmap.readable()) {
        walker.add({ProblemKind::DamagedBitmap, bitmap.filePages.empty() ? 0 : bitmap.filePages.back(), bitmapOwner});
        return report;
    }
    CompareWithBitmap(walker, bitmap, pages, report);
    DecideCopies(pages, report);
    return report;
}

}  // namespace ravo_check
