/*
 * Builds NVRAM images page by page in `memory` and puts them on the test bus. Callers write chains
 * and directories, mark their pages in `used`, and then call putRoot(), which takes the bitmap
 * from `used` as it stands at that moment. device() copies the finished bytes into a spec, and
 * CheckTest::use() makes that the only device.
 */
#include "device_images.h"

#include "tests/common/unique_rom.h"

namespace checktest {

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

NvramImage::NvramImage(uint8_t familyCode) : family(familyCode) {
    pages = familyCode == 0x06 ? 16 : familyCode == 0x0A ? 64 : 256;
    memory.assign(static_cast<size_t>(pages) * jobtest::kPageSize, 0xFF);
    // The root and the pages of the bitmap file, if there is one, are in use from the start.
    used = pages == 16 ? std::vector<int>{0} : pages == 64 ? std::vector<int>{0, 1} : std::vector<int>{0, 1, 2};
}

void NvramImage::putPacket(int page, const Bytes &data) {
    const Bytes packet = testcommon::PacketBytes(page, data);
    // The packet must fit in the page; if it is shorter, the rest of the page keeps its old bytes.
    std::copy(packet.begin(), packet.end(), memory.begin() + page * jobtest::kPageSize);
}

Bytes NvramImage::bitmapBytes() const {
    Bytes bits(static_cast<size_t>(pages) / 8, 0);
    // Page 9 sets bit 1 of byte 1. Marking a page twice does no harm, but it must be below
    // `pages`.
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
            putPacket(1, Join({bits, {0}}));
        } else {
            // 256 pages need 32 bitmap bytes: 28 here with a link to page 2, and the last 4 there
            // with link 0.
            putPacket(1, Join({Bytes(bits.begin(), bits.begin() + 28), {2}}));
            putPacket(2, Join({Bytes(bits.begin() + 28, bits.end()), {0}}));
        }
    }
    putPacket(0, Join({header, entries, {continuation}}));
}

void NvramImage::putChain(const std::vector<int> &chain, uint8_t seed) {
    for (size_t i = 0; i < chain.size(); ++i) {
        // The chain {3, 4} ends page 3 with 4 and page 4 with 0. The pages are not marked used
        // here; markUsed() does that.
        const uint8_t next = i + 1 < chain.size() ? static_cast<uint8_t>(chain[i + 1]) : 0;
        putPacket(chain[i], Join({jobtest::Pattern(28, static_cast<uint8_t>(seed + i)), {next}}));
    }
}

void NvramImage::putDirectory(int page, const Bytes &entries, uint8_t continuation) {
    putPacket(page, Join({{0xAA, 0x00, 'R', 'O', 'O', 'T', 0x00}, entries, {continuation}}));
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

trelsim::ModelDevice &CheckTest::use(const trelsim::DeviceSpec &deviceSpec) {
    bus_.devices().clear();
    device_ = &add(deviceSpec);
    makeCurrent(deviceSpec.rom);
    return *device_;
}

}  // namespace checktest
