/*
 * Builds in memory the byte image of a device that holds a small file structure, for use as a fuzz
 * seed. An Image starts erased with its fixed pages reserved; files, add-files and directories
 * then take free pages and yield their start page, which goes into a directory entry. The root is
 * written last, because its bitmap records the pages taken up to that moment. Choice byte, data
 * memory and status memory are then joined into one seed.
 */
#include "seed_images.h"

#include <cstring>

#include "families.h"
#include "sim/device_spec.h"
#include "tests/common/packet_bytes.h"
#include "trel/file_format.h"

namespace fuzz {

namespace {

using ravo::kErased;
using ravo::kPageBytes;
constexpr int kContentPerPage = ravo::kFilePageContent;
constexpr uint8_t kDirectory = ravo::kDirectoryExtension;
constexpr uint8_t kAddFile = ravo::kAddFileExtension;
constexpr uint8_t kCounterFile = ravo::kCounterExtension;
constexpr int kHeaderBitmapPages = ravo::kMaxHeaderBitmapPage + 1;  // up to maxPage 32 the root's header holds the bitmap
constexpr int kPagedStatusBitmapPage = 8;  // memory type 3: used marks from status page 8 on

Bytes Join(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Repeats the text up to the wanted length: "counted" at 12 gives "countedcount". The text must
// not be empty, since its length is the divisor.
Bytes Text(const char *text, int length) {
    Bytes bytes;
    for (int i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(text[i % std::strlen(text)]));
    return bytes;
}

// Reads exactly four name bytes without looking for a terminator, so shorter names need padding,
// as in "SUB ", and four 0 bytes work as a name.
Bytes Entry(const char *name, uint8_t extension, int start, int pages) {
    return {static_cast<uint8_t>(name[0]), static_cast<uint8_t>(name[1]), static_cast<uint8_t>(name[2]),
            static_cast<uint8_t>(name[3]), extension, static_cast<uint8_t>(start), static_cast<uint8_t>(pages)};
}

class Image {
  public:
    explicit Image(uint8_t family) : family_(family), info_(trelsim::LookupFamily(family)) {
        memory_.assign(trelsim::DataMemorySize(family), kErased);
        status_.assign(trelsim::StatusMemorySize(family), kErased);
        reserve(0);
        // The bitmap pages are reserved before a file can take them. 256 pages need 32 bitmap
        // bytes, more than the 28 that fit one page, so page 2 is reserved too.
        if (!eprom() && pages() >= kHeaderBitmapPages) {
            reserve(1);
            if (bitmapBytes() > kContentPerPage) reserve(2);
        }
    }

    int pages() const { return info_.pages; }
    bool eprom() const { return IsEpromFamily(family_); }
    bool counters() const { return info_.memoryType == trelsim::MemoryType::CounterPages; }
    int freePages() const {
        int free = 0;
        for (bool taken : used_) free += taken ? 0 : 1;
        return free;
    }

    // The lowest free page, now marked used.
    int take() {
        for (int page = 0; page < pages(); ++page)
            if (!used_[page]) return reserve(page);
        return 0;
    }
    int reserve(int page) {
        if (used_.size() < static_cast<size_t>(pages())) used_.resize(static_cast<size_t>(pages()), false);
        used_[static_cast<size_t>(page)] = true;
        return page;
    }

    // The check bytes depend on the page number, so a packet is valid only on the page it was
    // built for.
    void putPacket(int page, const Bytes &data) { putBytes(page, 0, testcommon::PacketBytes(page, data)); }
    void putBytes(int page, int offset, const Bytes &bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) memory_.at(page * kPageBytes + offset + i) = bytes[i];
    }

    // A file of packets over the lowest free pages; its first page.
    int putFile(const Bytes &content) {
        // Rounds up: 40 bytes give (40 + 27) / 28 = 2 pages. Empty content still gets one page,
        // holding just the link byte.
        const int count = content.empty() ? 1 : static_cast<int>((content.size() + kContentPerPage - 1) / kContentPerPage);
        std::vector<int> chain;
        for (int i = 0; i < count; ++i) chain.push_back(take());
        for (int i = 0; i < count; ++i) {
            const size_t from = static_cast<size_t>(i) * kContentPerPage;
            Bytes part(content.begin() + static_cast<long>(from),
                       content.begin() + static_cast<long>(std::min(content.size(), from + kContentPerPage)));
            // 0 ends the chain; it cannot be mistaken for a following page, as page 0 is the root.
            part.push_back(static_cast<uint8_t>(i + 1 < count ? chain[i + 1] : 0));
            putPacket(chain[i], part);
        }
        return chain[0];
    }

    // A counter file: one packet in the top quarter of the device.
    int putCounterFile(const Bytes &content) {
        // 16 pages give max(3, 4) = 4, so page 12; 8 pages give max(3, 2) = 3, so page 5. The page
        // is reserved without a check that it is free, so this has to run before other files fill
        // the device.
        const int topPages = std::max(3, pages() / 4);
        const int page = reserve(pages() - topPages);
        putPacket(page, Join(content, {0}));
        return page;
    }

    // An add-file of `pages` pages, open (raw pages) or terminated (packets).
    int putAddFile(const Bytes &content, int count, bool terminated) {
        std::vector<int> chain;
        for (int i = 0; i < count; ++i) chain.push_back(take());
        for (int i = 0; i < count; ++i) {
            Bytes page(kPageBytes, kErased);
            for (int k = 0; k < kContentPerPage; ++k) {
                const size_t at = static_cast<size_t>(i * kContentPerPage + k);
                if (at < content.size()) page[1 + k] = content[at];
            }
            const bool last = i + 1 == count;
            // While the add-file is open its last link stays erased and can still be programmed to
            // name a further page; 0 closes the chain.
            page[29] = last ? (terminated ? 0 : kErased) : static_cast<uint8_t>(chain[i + 1]);
            if (terminated) {
                putPacket(chain[i], Bytes(page.begin() + 1, page.begin() + 30));
            } else {
                putBytes(chain[i], 0, page);
            }
        }
        return chain[0];
    }

    // Header, entries and link share one packet: three entries make 7 + 3 * 7 + 1 = 29 bytes, the
    // size of a full packet's data.
    void putDirectory(int page, const Bytes &header, const Bytes &entries) {
        putPacket(page, Join(Join(header, entries), {0}));
    }

    // The root with its entries and the bitmap of every page taken so far.
    void putRoot(const Bytes &entries) {
        Bytes bits(static_cast<size_t>((pages() + 7) / 8), 0);
        for (int page = 0; page < pages(); ++page)
            if (used_[page]) bits[page / 8] = static_cast<uint8_t>(bits[page / 8] | (1u << (page % 8)));
        Bytes header;
        if (eprom()) {
            // Bitmap bytes, then status pages of 8 bytes, both rounded up: 256 pages give 32 bytes
            // and 4 status pages, 16 pages give 2 bytes and 1.
            const int statusPages = ((pages() + 7) / 8 + 7) / 8;
            const int bitmapPage = info_.memoryType == trelsim::MemoryType::EpromLarge ? kPagedStatusBitmapPage : 0;
            header = {0xAA, 0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(bitmapPage), static_cast<uint8_t>(statusPages)};
            markUsedInStatus(bits);
        } else if (pages() < kHeaderBitmapPages) {
            header = {0xAA, 0x00, 0x80, 0, 0, 0, 0};
            for (size_t i = 0; i < bits.size() && i < 4; ++i) header[3 + i] = bits[i];
        } else {
            const bool twoPages = bits.size() > kContentPerPage;
            header = {0xAA, 0x00, 0x00, 0x00, 0x00, 0x01, static_cast<uint8_t>(twoPages ? 2 : 1)};
            if (twoPages) {
                putPacket(1, Join(Bytes(bits.begin(), bits.begin() + kContentPerPage), {2}));
                putPacket(2, Join(Bytes(bits.begin() + kContentPerPage, bits.end()), {0}));
            } else {
                putPacket(1, Join(bits, {0}));
            }
        }
        putPacket(0, Join(Join(header, entries), {0}));
    }

    Bytes seed(uint8_t choice) const {
        // Stops at the choice byte, which must stay even if it equals the erased value.
        Bytes image = Join(Join({choice}, memory_), status_);
        while (image.size() > 1 && image.back() == kErased) image.pop_back();
        return image;
    }

  private:
    int bitmapBytes() const { return (pages() + 7) / 8; }

    // Memory types 2 and 4: bit 4 + p of status byte 0; type 3: bit p mod 8
    // of status byte 64 + p div 8. Programmed (0) for a page in use.
    void markUsedInStatus(const Bytes &bits) {
        for (int page = 0; page < pages(); ++page) {
            if (!((bits[page / 8] >> (page % 8)) & 1)) continue;
            if (info_.memoryType == trelsim::MemoryType::EpromLarge) {
                // The AND clears one bit and leaves the marks of other pages alone: page 10 clears
                // bit 2 of byte 65.
                status_.at(kPagedStatusBitmapPage * 8 + page / 8) &= static_cast<uint8_t>(~(1u << (page % 8)));
            } else {
                status_.at(0) &= static_cast<uint8_t>(~(1u << (4 + page)));
            }
        }
    }

    uint8_t family_;
    trelsim::FamilyInfo info_;
    Bytes memory_, status_;
    std::vector<bool> used_;
};

// What each size of device holds: a file, a subdirectory with a file of its
// own, and where the type has them a counter file or add-files, as many as
// the pages allow.
Bytes RootOf(Image &image) {
    Bytes entries;
    if (image.freePages() == 0) return entries;
    if (image.counters() && image.freePages() >= 2) {
        const Bytes counted = Text("counted", 12);
        entries = Join(entries, Entry("CNTR", kCounterFile, image.putCounterFile(counted), 1));
    }
    if (image.eprom()) {
        const Bytes log = Text("first record; second record; ", 40);
        const int count = image.freePages() >= 4 ? 2 : 1;
        // The entry's page count is 0 for this open add-file; the terminated one below records its
        // 2 pages.
        entries = Join(entries, Entry("LOGS", kAddFile, image.putAddFile(log, count, false), 0));
        if (image.freePages() == 0) return entries;
    }
    // Four free pages cover two for the note, one for the subdirectory and one for its file. A
    // 4-page EPROM has two left after the log, so the note shrinks to one page and the
    // subdirectory is left out.
    const bool roomy = image.freePages() >= 4;
    const Bytes note = Text("a note of the file structure ", roomy ? 40 : 20);
    entries = Join(entries, Entry("NOTE", 1, image.putFile(note), roomy ? 2 : 1));
    if (image.freePages() < 2) return entries;
    // The directory's page is taken ahead of its files but written after them, when their start
    // pages are known.
    const int sub = image.take();
    Bytes inner = Entry("INNR", 5, image.putFile(Text("inner", 10)), 1);
    if (image.eprom() && image.freePages() >= 2) {
        inner = Join(inner, Entry("DONE", kAddFile, image.putAddFile(Text("closed log", 30), 2, true), 2));
    }
    image.putDirectory(sub, {0xAA, 0x00, 'R', 'O', 'O', 'T', 0x00}, inner);
    return Join(entries, Entry("SUB ", kDirectory, sub, 0));
}

}  // namespace

Bytes BadNamesSeed(uint8_t choice, uint8_t family) {
    Image image(family);
    Bytes entries = Entry("    ", 1, image.putFile(Text("blank name", 10)), 1);
    entries = Join(entries, Entry("\0\0\0\0", 2, image.putFile(Text("zero bytes", 10)), 1));
    const int sub = image.take();
    image.putDirectory(sub, {0xAA, 0x00, 'R', 'O', 'O', 'T', 0x00}, Entry("INNR", 5, image.putFile(Text("in", 4)), 1));
    image.putRoot(Join(entries, Entry("\0\0\0\0", kDirectory, sub, 0)));
    return image.seed(choice);
}

Bytes StructureSeed(uint8_t choice, uint8_t family) {
    Image image(family);
    if (trelsim::LookupFamily(family).memoryType == trelsim::MemoryType::ShortPages) {
        // No file structure: the pages hold measurement bytes only.
        Bytes seed{choice};
        // The product wraps at a byte: i = 9 gives 261, stored as 5. As 29 is odd, the pattern
        // runs through 256 different values before it repeats.
        for (size_t i = 0; i < trelsim::DataMemorySize(family); ++i) seed.push_back(static_cast<uint8_t>(i * 29));
        return seed;
    }
    // RootOf runs as the argument, before putRoot's body reads the used pages, so the bitmap
    // covers its files.
    image.putRoot(RootOf(image));
    return image.seed(choice);
}

}  // namespace fuzz
