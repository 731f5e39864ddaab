/*
 * Follows a linked list of device pages and decodes what it holds. ReadChain talks to the device
 * and fills a Chain whose pages and packets match index for index; the two decoders then work on
 * that copy alone. They rely on ReadChain having refused empty packets, since they take the last
 * byte of each as the link and not as content.
 */
#include "directory_chain.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "errors.h"
#include "fs_error.h"

namespace ravo_tool {

namespace {

// A page holds one packet of 1 to 29 bytes, its continuation byte last.
constexpr int kLongestPacket = 29;
// Directories: a 7-byte header (0xAA, 0x00, ...) in the first packet, then
// 7-byte entries: name, extension with the attribute in bit 7, start page,
// page count.
constexpr std::size_t kEntrySize = 7;
constexpr std::size_t kHeaderSize = 7;
constexpr uint8_t kHeaderFirst = 0xAA;
constexpr uint8_t kHeaderSecond = 0x00;
constexpr uint8_t kAttributeBit = 0x80;
constexpr uint8_t kExtensionBits = 0x7F;
// A read of a packet is tried four times in all while the transfer fails, as
// the file operations do.
constexpr int kReadCalls = 4;

// The packet of page after the device's redirections, as its data.
std::vector<uint8_t> ReadPacket(Session &session, int page, int maxPage, const std::string &text) {
    uint8_t data[kLongestPacket] = {};
    int32_t result = RAVO_E_TRANSFER;
    // Bounds redirections that lead round in a circle: with maxPage 3 at most four pages are
    // tried, and the redirect code left in result then goes to Require.
    for (int hops = 0; hops <= maxPage; ++hops) {
        // Reset for each page, so a replacing page gets its own full set of tries. Any result
        // other than a transfer failure ends them.
        result = RAVO_E_TRANSFER;
        for (int call = 0; call < kReadCalls && result == RAVO_E_TRANSFER; ++call) {
            result = RavoReadPacket(session.handle(), session.state(), static_cast<int16_t>(page), data, kLongestPacket);
        }
        if (result != RAVO_E_REDIRECTED) break;
        // Changes this function's copy only: the chain records the page its link named, while a
        // failure message names the page reached by redirection.
        page = data[0];  // the replacing page
    }
    if (result == RAVO_E_TOO_LONG) throw FsError(EIO, text + ": the packet of page " + std::to_string(page) + " is longer than a page");
    Require(result, "reading page " + std::to_string(page) + " of " + text, 0, Layer::Network);
    return std::vector<uint8_t>(data, data + result);
}

}  // namespace

Chain ReadChain(Session &session, int firstPage, int maxPage, const std::string &text) {
    Chain chain;
    int page = firstPage;
    for (;;) {
        if (page > maxPage) throw FsError(EIO, text + ": its chain names page " + std::to_string(page) + ", past the device's memory");
        // Checked before the read. As no page repeats and none lies past maxPage, the walk must
        // end.
        if (std::find(chain.pages.begin(), chain.pages.end(), page) != chain.pages.end()) {
            throw FsError(EIO, text + ": its chain of pages comes back to page " + std::to_string(page));
        }
        std::vector<uint8_t> packet = ReadPacket(session, page, maxPage, text);
        if (packet.empty()) throw FsError(EIO, text + ": page " + std::to_string(page) + " holds an empty packet");
        // A link of 0 ends the chain, so page 0 can only be its first page. The link is taken
        // before the packet is moved away.
        const int next = packet.back();
        chain.pages.push_back(page);
        chain.packets.push_back(std::move(packet));
        if (next == 0) return chain;
        page = next;
    }
}

std::vector<FileEntry> DirectoryEntries(const Chain &chain, const std::string &text) {
    std::vector<FileEntry> entries;
    for (std::size_t i = 0; i < chain.packets.size(); ++i) {
        const std::vector<uint8_t> &packet = chain.packets[i];
        const bool first = i == 0;
        std::size_t offset = 0;
        if (first) {
            // The size test comes first so that both header bytes exist. Eight bytes, the header
            // and the link, make an empty directory.
            if (packet.size() < kHeaderSize + 1 || packet[0] != kHeaderFirst || packet[1] != kHeaderSecond) {
                throw FsError(EIO, text + ": page " + std::to_string(chain.pages[i]) + " holds no directory header");
            }
            offset = kHeaderSize;
        }
        // The header is as long as an entry, so one test serves every packet: 29 bytes leave 28,
        // which is four entries, or the header and three.
        if ((packet.size() - 1) % kEntrySize != 0) {
            throw FsError(EIO, text + ": page " + std::to_string(chain.pages[i]) + " holds a packet of " +
                                   std::to_string(packet.size()) + " bytes, a length no directory has");
        }
        // The strict comparison keeps the link byte out of the entries. In a first packet of 15
        // bytes, offset 7 passes (14 < 15) and offset 14 stops (21).
        for (; offset + kEntrySize < packet.size(); offset += kEntrySize) {
            FileEntry entry{};
            std::memcpy(entry.name, &packet[offset], sizeof entry.name);
            // A stored byte of 0x81 gives extension 1 with the flag set.
            entry.extension = static_cast<uint8_t>(packet[offset + 4] & kExtensionBits);
            entry.startPage = packet[offset + 5];
            entry.pageCount = packet[offset + 6];
            const bool flagged = (packet[offset + 4] & kAttributeBit) != 0;
            entry.attribute = static_cast<uint8_t>(!flagged ? 0 : entry.extension == kDirectoryExtension ? 2 : 1);
            entries.push_back(entry);
        }
    }
    return entries;
}

// Packets of 29, 29 and 5 bytes give 28 + 28 + 4 = 60 content bytes.
std::vector<uint8_t> ChainContent(const Chain &chain) {
    std::vector<uint8_t> content;
    for (const std::vector<uint8_t> &packet : chain.packets) content.insert(content.end(), packet.begin(), packet.end() - 1);
    return content;
}

}  // namespace ravo_tool
