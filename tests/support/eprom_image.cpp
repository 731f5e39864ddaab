/*
 * Builds erased memory and status arrays sized by family, then lays packets, raw bytes and status
 * marks into them, so that a test can hand the image to a simulated device and compare what comes
 * back. Data writes replace bytes outright, while used and protection marks only clear bits.
 * Setters and getters of status memory pick the same offsets from memoryType and have to change
 * together.
 */
#include "tests/support/eprom_image.h"

#include <cstdio>

namespace jobtest {
namespace {

struct FamilyShape {
    uint8_t family;
    int memoryType;
    int pages;
    int statusBytes;
    uint8_t bitmapPage;
};

// The EPROM families of the family table.
constexpr FamilyShape kShapes[] = {
    {0x09, 2, 4, 8, 0}, {0x11, 2, 2, 8, 0}, {0x12, 4, 4, 8, 0},
    {0x13, 3, 16, 34 * 8, 8}, {0x0B, 3, 64, 40 * 8, 8}, {0x0F, 3, 256, 64 * 8, 8},
};

// A family outside the table gets the first row's shape, four pages of memory type 2, though the
// image keeps the family code it was given.
const FamilyShape &ShapeOf(uint8_t family) {
    for (const FamilyShape &shape : kShapes)
        if (shape.family == family) return shape;
    return kShapes[0];
}

void ClearBit(Bytes &bytes, size_t index, int bit) { bytes.at(index) &= static_cast<uint8_t>(~(1u << bit)); }
bool BitClear(const Bytes &bytes, size_t index, int bit) { return ((bytes.at(index) >> bit) & 1) == 0; }

}  // namespace


Bytes DirectoryEntry(const char *name, uint8_t extension, uint8_t start, uint8_t pages) {
    return {static_cast<uint8_t>(name[0]), static_cast<uint8_t>(name[1]), static_cast<uint8_t>(name[2]),
            static_cast<uint8_t>(name[3]), extension, start, pages};
}

EpromImage::EpromImage(uint8_t familyCode) : family(familyCode) {
    const FamilyShape &shape = ShapeOf(familyCode);
    memoryType = shape.memoryType;
    pages = shape.pages;
    memory.assign(static_cast<size_t>(pages) * kPageSize, 0xFF);
    status.assign(static_cast<size_t>(shape.statusBytes), 0xFF);
}

// The offset counts within the page, but bytes that run past position 31 go on into the next page;
// past the last page at() throws.
void EpromImage::putBytes(uint8_t page, int offset, const Bytes &bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) memory.at(page * kPageSize + offset + i) = bytes[i];
}

void EpromImage::putPacket(uint8_t page, const Bytes &data) { putBytes(page, 0, PacketBytes(page, data)); }

void EpromImage::markUsed(uint8_t page) {
    // Page 10 of memory type 3 is bit 2 of status byte 65; page 2 of the other types is bit 6 of
    // byte 0.
    if (memoryType == 3) ClearBit(status, 64 + page / 8, page % 8);
    else ClearBit(status, 0, 4 + page);
}

void EpromImage::redirect(uint8_t page, uint8_t to) {
    // The target is stored inverted, so an erased 0xFF reads back as 0, no redirection, and a move
    // to page 2 is stored as 0xFD.
    status.at(memoryType == 3 ? 256 + page : 1 + page) = static_cast<uint8_t>(~to);
}

void EpromImage::writeProtect(uint8_t page) {
    if (memoryType == 3) ClearBit(status, page / 8, page % 8);
    else ClearBit(status, 0, page);
}

// Only memory type 3 has these bits; with the 8 status bytes of the other types at() throws.
void EpromImage::protectRedirection(uint8_t page) { ClearBit(status, 32 + page / 8, page % 8); }

bool EpromImage::used(int page) const {
    return memoryType == 3 ? BitClear(status, 64 + page / 8, page % 8) : BitClear(status, 0, 4 + page);
}

bool EpromImage::writeProtected(int page) const {
    return memoryType == 3 ? BitClear(status, page / 8, page % 8) : BitClear(status, 0, page);
}

bool EpromImage::redirectionProtected(int page) const {
    return memoryType == 3 && BitClear(status, 32 + page / 8, page % 8);
}

uint8_t EpromImage::redirection(int page) const {
    return static_cast<uint8_t>(~status.at(memoryType == 3 ? 256 + page : 1 + page));
}

Bytes EpromImage::page(int number) const {
    return Bytes(memory.begin() + number * kPageSize, memory.begin() + (number + 1) * kPageSize);
}

// Header, entries and continuation share one packet of at most 29 data bytes, so 7 + 3 * 7 + 1
// leaves room for three entries.
Bytes EpromImage::root(const Bytes &entries, uint8_t continuation) const {
    // Header of an EPROM root: the bitmap lives in status memory from
    // bitmapPage on, over one status page for every family of the table.
    Bytes packet{0xAA, 0x00, 0x00, 0x00, 0x00, ShapeOf(family).bitmapPage, 0x01};
    packet.reserve(packet.size() + entries.size() + 1);
    packet.insert(packet.end(), entries.begin(), entries.end());
    packet.push_back(continuation);
    return packet;
}

EpromImage EpromImage::Formatted(uint8_t family) {
    EpromImage image(family);
    image.putPacket(0, image.root());
    image.markUsed(0);
    return image;
}

EpromImage EpromImage::WithSubdirectory(uint8_t family, const char *name, uint8_t page) {
    EpromImage image = Formatted(family);
    // Replaces the empty root on page 0 in place, without a redirection, so page must be another
    // one.
    image.putPacket(0, image.root(DirectoryEntry(name, 127, page, 1)));
    // A subdirectory's header names its parent: the root, on page 0.
    image.putPacket(page, {0xAA, 0x00, 'R', 'O', 'O', 'T', 0, 0});
    image.markUsed(page);
    return image;
}

EpromImage EpromImage::WithOpenAddFile(uint8_t family, const char *name, const Bytes &content) {
    EpromImage image = Formatted(family);
    image.putPacket(0, image.root(DirectoryEntry(name, 100, 1, 0)));
    // Position 0 stays 0xFF and the content starts at 1, so up to 28 bytes fit before the link at
    // position 29.
    image.putBytes(1, 1, content);
    image.markUsed(1);
    return image;
}

trelsim::DeviceSpec EpromImage::device(const trelsim::Rom &rom) const {
    trelsim::DeviceSpec description;
    description.rom = rom;
    description.memory = memory;
    description.status = status;
    return description;
}

EpromImage ImageOf(const trelsim::DeviceSpec &device) {
    EpromImage image(device.rom[0]);
    // Bytes the device does not hold stay 0xFF from the constructor, and bytes beyond the family's
    // size are dropped.
    for (size_t i = 0; i < device.memory.size() && i < image.memory.size(); ++i) image.memory[i] = device.memory[i];
    for (size_t i = 0; i < device.status.size() && i < image.status.size(); ++i) image.status[i] = device.status[i];
    return image;
}

std::string Differences(const EpromImage &expected, const EpromImage &actual) {
    std::string text;
    char line[96];
    auto compare = [&](const char *what, const Bytes &want, const Bytes &have) {
        for (size_t i = 0; i < want.size() && i < have.size(); ++i) {
            if (want[i] == have[i]) continue;
            // Status offsets are split by 32 as well: the redirection byte of page 5 in memory
            // type 3, byte 261, prints as page 8 + 5.
            std::snprintf(line, sizeof line, "%s byte %zu (page %zu + %zu): expected %02X, device %02X\n", what, i,
                          i / kPageSize, i % kPageSize, want[i], have[i]);
            text += line;
        }
    };
    compare("memory", expected.memory, actual.memory);
    compare("status", expected.status, actual.status);
    return text;
}

}  // namespace jobtest
