/*
 * Builds NVRAM memory images one page at a time and reduces a check's report to owner paths that
 * tests can compare. An image starts as all 0xFF, and packets then overwrite single pages. The
 * list of used pages is kept apart from the memory and reaches it only when the root is written,
 * so pages have to be marked before that.
 */
#include "device_images.h"

#include "tests/common/unique_rom.h"

namespace checktest {


// Any code other than 0x06 and 0x0A gets 256 pages. The pages marked from the start are the root
// and those putRoot() fills with the bitmap.
NvramImage::NvramImage(uint8_t familyCode) : family(familyCode) {
    pages = familyCode == 0x06 ? 16 : familyCode == 0x0A ? 64 : 256;
    memory.assign(static_cast<size_t>(pages) * jobtest::kPageSize, 0xFF);
    used = pages == 16 ? std::vector<int>{0} : pages == 64 ? std::vector<int>{0, 1} : std::vector<int>{0, 1, 2};
}

void NvramImage::putPacket(int page, const Bytes &data) {
    const Bytes packet = testcommon::PacketBytes(page, data);
    std::copy(packet.begin(), packet.end(), memory.begin() + page * jobtest::kPageSize);
}

// Page 10 sets bit 2 of byte 1; a page listed twice changes nothing.
Bytes NvramImage::bitmapBytes() const {
    Bytes bits(static_cast<size_t>(pages) / 8, 0);
    for (int page : used) bits[page / 8] = static_cast<uint8_t>(bits[page / 8] | (1u << (page % 8)));
    return bits;
}

void NvramImage::putRoot(const Bytes &entries, uint8_t continuation) {
    const Bytes bits = bitmapBytes();
    Bytes header;
    if (pages == 16) {
        header = {0xAA, 0x00, 0x80, bits[0], bits[1], 0x00, 0x00};
    } else {
        header = {0xAA, 0x00, 0x00, 0x00, 0x00, 0x01, static_cast<uint8_t>(pages == 256 ? 2 : 1)};
        if (pages == 64) {
            putPacket(1, Joined({bits, {0}}));
        } else {
            // 256 pages need 32 bitmap bytes: 28 go to page 1, which links to page 2, and the last
            // 4 end the chain there.
            putPacket(1, Joined({Bytes(bits.begin(), bits.begin() + 28), {2}}));
            putPacket(2, Joined({Bytes(bits.begin() + 28, bits.end()), {0}}));
        }
    }
    putPacket(0, Joined({header, entries, {continuation}}));
}

// With chain {2, 5}, page 2 ends in 5 and page 5 in 0. The pages are not marked used here.
void NvramImage::putChain(const std::vector<int> &chain, uint8_t seed) {
    for (size_t i = 0; i < chain.size(); ++i) {
        const uint8_t next = i + 1 < chain.size() ? static_cast<uint8_t>(chain[i + 1]) : 0;
        putPacket(chain[i], Joined({jobtest::Pattern(28, static_cast<uint8_t>(seed + i)), {next}}));
    }
}

void NvramImage::putDirectory(int page, const Bytes &entries, uint8_t continuation) {
    putPacket(page, Joined({{0xAA, 0x00, 'R', 'O', 'O', 'T', 0x00}, entries, {continuation}}));
}

void NvramImage::markUsed(std::initializer_list<int> more) { used.insert(used.end(), more.begin(), more.end()); }

Bytes NvramImage::page(int number) const {
    return Bytes(memory.begin() + number * jobtest::kPageSize, memory.begin() + (number + 1) * jobtest::kPageSize);
}

trelsim::DeviceSpec NvramImage::device() const {
    trelsim::DeviceSpec deviceSpec;
    deviceSpec.rom = testcommon::UniqueRom(family);
    deviceSpec.memory = memory;
    return deviceSpec;
}

bool operator==(const Expected &a, const Expected &b) {
    return a.kind == b.kind && a.page == b.page && a.owner == b.owner && a.otherOwner == b.otherOwner;
}

void PrintTo(const Expected &e, std::ostream *out) {
    *out << "{kind " << static_cast<int>(e.kind) << ", page " << e.page << ", " << e.owner;
    if (!e.otherOwner.empty()) *out << " and " << e.otherOwner;
    *out << "}";
}

std::string OwnerPath(const ravo_check::Report &report, int owner) {
    if (owner < 0) return "";
    const ravo_check::Owner &o = report.owners.at(static_cast<size_t>(owner));
    if (o.role == ravo_check::Owner::Role::Bitmap) return "bitmap";
    if (o.role == ravo_check::Owner::Role::Root) return "/";
    std::string path;
    for (const ravo_check::Owner::Name &name : o.path) {
        // Padding is stripped only while another character remains, so back() never sees an empty
        // string. "SUB " with 127, then "DATA" with 1, gives /SUB/DATA.1.
        std::string text;
        for (const uint8_t byte : name.name) text += byte >= ' ' && byte < 0x7F ? static_cast<char>(byte) : '?';
        while (text.find_first_not_of(' ') != std::string::npos && text.back() == ' ') text.pop_back();
        path += "/" + text + (name.extension == 127 ? "" : "." + std::to_string(name.extension));
    }
    return path;
}

// Keeps the report's order, so comparing whole lists depends on it.
std::vector<Expected> Found(const ravo_check::Report &report) {
    std::vector<Expected> found;
    for (const auto &p : report.problems)
        found.push_back({p.kind, p.page, OwnerPath(report, p.owner), OwnerPath(report, p.otherOwner)});
    return found;
}

// Clearing the bus first lets one test run through several images.
trelsim::ModelDevice &CheckTest::use(const trelsim::DeviceSpec &deviceSpec) {
    bus_.devices().clear();
    device_ = &add(deviceSpec);
    makeCurrent(deviceSpec.rom);
    return *device_;
}

}  // namespace checktest
