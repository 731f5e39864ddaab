/*
 * Builds and decodes the memory of a small NVRAM device for the tests. NvramImage writes the
 * files' packets first and the root last, because the root's bitmap and entries are known only
 * when the files have their pages. DecodeNvram starts a Decoder at page 0, which follows the page
 * chains, calling itself for subdirectories. All chains share one set of visited pages, so a page
 * reached twice ends as a fault and not in an endless loop. Faults are collected, and decoding
 * goes on with what can still be read.
 */
#include "nvram_image.h"

#include <algorithm>
#include <set>

#include "tests/common/packet_bytes.h"

namespace gatewaytest {

namespace {

constexpr int kPage = 32;
// A page of 32 bytes less the length byte, the next-page byte and two CRC bytes.
constexpr size_t kContentPerPage = 28;
constexpr int kDirectoryExtension = 127;

// The caller keeps page inside memory and data, with its next-page byte, at 29 bytes or less; more
// would run into the following page.
void PutPacket(Bytes &memory, int page, const Bytes &data) {
    const Bytes packet = testcommon::PacketBytes(page, data);
    std::copy(packet.begin(), packet.end(), memory.begin() + page * kPage);
}

Bytes Entry(const std::string &name, int extension, int start, int pages) {
    Bytes entry;
    for (size_t i = 0; i < 4; ++i) entry.push_back(static_cast<uint8_t>(i < name.size() ? name[i] : ' '));
    entry.push_back(static_cast<uint8_t>(extension));
    entry.push_back(static_cast<uint8_t>(start));
    entry.push_back(static_cast<uint8_t>(pages));
    return entry;
}

// The data of the packet on page, or none when it does not read.
bool ReadPacket(const Bytes &memory, int page, Bytes &data) {
    if (page < 0 || (page + 1) * kPage > static_cast<int>(memory.size())) return false;
    const uint8_t *at = &memory[static_cast<size_t>(page * kPage)];
    const int length = at[0];
    // At least the next-page byte has to be there, which is what lets the callers use data.back().
    // The upper limit is 32 less one length byte and two CRC bytes.
    if (length < 1 || length > 29) return false;
    const Bytes covered(at, at + 1 + length);
    // The check covers the length byte and is seeded with the page number, so a good packet stored
    // on the wrong page does not read.
    const Bytes check = testcommon::StoredCrc16(covered, static_cast<uint16_t>(page));
    if (at[1 + length] != check[0] || at[2 + length] != check[1]) return false;
    data.assign(at + 1, at + 1 + length);
    return true;
}

std::string Trimmed(const uint8_t *name) {
    std::string text(name, name + 4);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

class Decoder {
  public:
    explicit Decoder(const Bytes &memory) : memory_(memory) {}

    void Directory(int first, const std::string &path) {
        int page = first;
        bool header = true;
        while (visited_.insert(page).second) {
            Bytes data;
            if (!ReadPacket(memory_, page, data)) return Fault(path + ": page " + std::to_string(page) + " does not read");
            size_t offset = 0;
            if (header) {
                // Seven header bytes and the next-page byte are the least a first packet can hold;
                // this also keeps the bitmap access below in range.
                if (data.size() < 8 || data[0] != 0xAA || data[1] != 0x00) return Fault(path + ": no directory header");
                if (first == 0 && (data[2] & 0x80) != 0)
                    for (int p = 0; p < 32; ++p) decoded.used.push_back(((data[3 + p / 8] >> (p % 8)) & 1) != 0);
                offset = 7;
                header = false;
            }
            // The strict comparison leaves out the next-page byte. With two entries in a first
            // packet, 22 bytes, offsets 7 and 14 pass and 21 ends the loop.
            for (; offset + 7 < data.size(); offset += 7) {
                const uint8_t *entry = &data[offset];
                const int extension = entry[4] & 0x7F;
                const std::string name = Trimmed(entry);
                if (extension == kDirectoryExtension) {
                    // Entered before descending, so an empty or unreadable directory still appears
                    // in the result.
                    decoded.files[path + name + "/"] = {};
                    Directory(entry[5], path + name + "/");
                } else {
                    File(entry[5], path + name + "." + std::to_string(extension));
                }
            }
            page = data.back();
            if (page == 0) return;
        }
        Fault(path + ": the chain comes back to page " + std::to_string(page));
    }

    // The content is stored only when the chain reaches its 0; a broken chain leaves a fault and
    // no partial file.
    void File(int first, const std::string &path) {
        Bytes content;
        for (int page = first; visited_.insert(page).second;) {
            Bytes data;
            if (!ReadPacket(memory_, page, data)) return Fault(path + ": page " + std::to_string(page) + " does not read");
            content.insert(content.end(), data.begin(), data.end() - 1);
            page = data.back();
            if (page == 0) {
                decoded.files[path] = content;
                return;
            }
        }
        Fault(path + ": its chain comes back on itself");
    }

    DecodedNvram decoded;

  private:
    void Fault(const std::string &text) { decoded.faults.push_back(text); }

    const Bytes &memory_;
    std::set<int> visited_;
};

}  // namespace

Bytes NvramImage(int pages, const std::vector<NvramFile> &files) {
    Bytes memory(static_cast<size_t>(pages * kPage), 0xFF);
    Bytes entries;
    uint32_t used = 1;  // the root
    int next = 1;
    for (const NvramFile &file : files) {
        // Rounds up: 60 bytes give (60 + 27) / 28 = 3 pages. An empty file still takes one page,
        // for its next-page byte.
        const int count = std::max<int>(1, static_cast<int>((file.content.size() + kContentPerPage - 1) / kContentPerPage));
        const Bytes entry = Entry(file.name, file.extension, next, count);
        entries.insert(entries.end(), entry.begin(), entry.end());
        for (int i = 0; i < count; ++i) {
            const size_t from = static_cast<size_t>(i) * kContentPerPage;
            // Both ends are clamped to the file's size: the third page of 60 bytes takes 56 to 60,
            // and an empty file gives an empty range.
            Bytes data(file.content.begin() + static_cast<long>(std::min(from, file.content.size())),
                       file.content.begin() + static_cast<long>(std::min(from + kContentPerPage, file.content.size())));
            data.push_back(static_cast<uint8_t>(i + 1 < count ? next + 1 : 0));
            PutPacket(memory, next, data);
            used |= 1u << next;
            ++next;
        }
    }
    Bytes root{0xAA, 0x00, 0x80, static_cast<uint8_t>(used), static_cast<uint8_t>(used >> 8),
               static_cast<uint8_t>(used >> 16), static_cast<uint8_t>(used >> 24)};
    root.insert(root.end(), entries.begin(), entries.end());
    // The root is one packet, so its chain ends here. With three files it holds 7 + 21 + 1 = 29
    // bytes, which is the limit.
    root.push_back(0);
    PutPacket(memory, 0, root);
    return memory;
}

DecodedNvram DecodeNvram(const Bytes &memory) {
    Decoder decoder(memory);
    decoder.Directory(0, "/");
    return decoder.decoded;
}

}  // namespace gatewaytest
