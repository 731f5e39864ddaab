/*
 * Walks a linked chain of page packets on the device and turns it into directory entries or file
 * bytes. ReadChain follows the link in the last byte of a packet until that byte is 0, reading
 * through ReadResolvedPacket, which in turn retries through ReadPagePacket. The resulting Chain
 * keeps pages and packets at matching indexes, so DirectoryEntries can name the page of a
 * malformed packet. Broken chains end in an OperationFailed without a result code.
 */
#include "ravo_client/chains.h"

#include <algorithm>
#include <cstring>

#include "ravo_client/errors.h"
#include "ravo_client/session.h"

namespace ravo_client {

namespace {

// A read of a packet is tried four times in all while the transfer fails, as
// the file operations do.
constexpr int kReadCalls = 4;

[[noreturn]] void Damaged(const std::string &text, Cause cause, int page, Fields fields = {}) {
    fields.emplace_back("page", std::to_string(page));
    throw OperationFailed::Refusal("reading " + text, cause, fields);
}

// Gives an overlong packet a cause of its own, while other negative results keep their code. A
// result of 0 passes as an empty vector, which ReadChain must refuse before it looks at the last
// byte.
std::vector<uint8_t> ReadChainPacket(Session &session, int page, int maxPage, const std::string &text) {
    uint8_t data[ravo::kMaxPagePacketLength] = {};
    const int32_t result = ReadResolvedPacket(session.handle(), session.state(), page, maxPage + 1, data);
    if (result == RAVO_E_TOO_LONG) Damaged(text, Cause::PacketTooLong, page);
    Require(result, "reading page " + std::to_string(page) + " of " + text, 0, Layer::Network);
    return std::vector<uint8_t>(data, data + result);
}

}  // namespace

int32_t ReadPagePacket(int32_t handle, void *state, int page, uint8_t out[ravo::kMaxPagePacketLength]) {
    int32_t result = RAVO_E_TRANSFER;
    // Starting from RAVO_E_TRANSFER lets the first call happen; any other result, good or bad,
    // ends the retries at once.
    for (int call = 0; call < kReadCalls && result == RAVO_E_TRANSFER; ++call) {
        result = RavoReadPacket(handle, state, static_cast<int16_t>(page), out, ravo::kMaxPagePacketLength);
    }
    return result;
}

int32_t ReadResolvedPacket(int32_t handle, void *state, int page, int pageCount,
                           uint8_t out[ravo::kMaxPagePacketLength]) {
    int32_t result = ReadPagePacket(handle, state, page, out);
    // A redirected read leaves the replacement page in out[0]. The hop limit ends redirections
    // that point at each other; the result then stays RAVO_E_REDIRECTED.
    for (int hops = 0; result == RAVO_E_REDIRECTED && hops < pageCount; ++hops) {
        result = ReadPagePacket(handle, state, out[0], out);
    }
    return result;
}

Chain ReadChain(Session &session, int firstPage, int maxPage, const std::string &text) {
    Chain chain;
    int page = firstPage;
    for (;;) {
        if (page > maxPage) Damaged(text, Cause::ChainPastMemory, page);
        // Refusing a page already visited guarantees an end: with links 3, 5, 3 the second 3
        // throws. The list holds pages as linked, not the pages that redirection led to.
        if (std::find(chain.pages.begin(), chain.pages.end(), page) != chain.pages.end()) {
            Damaged(text, Cause::ChainLoops, page);
        }
        std::vector<uint8_t> packet = ReadChainPacket(session, page, maxPage, text);
        if (packet.empty()) Damaged(text, Cause::EmptyPacket, page);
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
        const int length = static_cast<int>(packet.size());
        const bool first = i == 0;
        if (first && !ravo::IsFirstDirectoryPacket(packet.data(), length)) {
            // The length is compared first, so the mark is looked for only in a packet long enough
            // to hold it.
            Damaged(text, length >= ravo::kFirstPacketMin && !ravo::HasDirectoryMark(packet.data())
                              ? Cause::NoDirectoryHeader
                              : Cause::BadDirectoryPacket,
                    chain.pages[i], {{"length", std::to_string(length)}});
        }
        if (!first && !ravo::IsLaterDirectoryPacket(length)) {
            Damaged(text, Cause::BadDirectoryPacket, chain.pages[i], {{"length", std::to_string(length)}});
        }
        // The strict comparison keeps the link byte out of the entries: a later packet of
        // kEntrySize + 1 bytes yields one entry, one of kEntrySize bytes none.
        for (std::size_t at = first ? ravo::kHeaderSize : 0; at + ravo::kEntrySize < packet.size();
             at += ravo::kEntrySize) {
            FileEntry entry{};
            std::memcpy(entry.name, &packet[at], sizeof entry.name);
            const uint8_t stored = packet[at + ravo::kEntryExtension];
            entry.extension = ravo::ExtensionOf(stored);
            entry.startPage = packet[at + ravo::kEntryStartPage];
            entry.pageCount = packet[at + ravo::kEntryPageCount];
            entry.attribute = ravo::EntryAttribute(stored);
            entries.push_back(entry);
        }
    }
    return entries;
}

// Drops the link byte of each packet, so {1, 2, 7} and {3, 0} give {1, 2, 3}. Packets must not be
// empty, which ReadChain ensures.
std::vector<uint8_t> ChainContent(const Chain &chain) {
    std::vector<uint8_t> content;
    for (const std::vector<uint8_t> &packet : chain.packets) content.insert(content.end(), packet.begin(), packet.end() - 1);
    return content;
}

}  // namespace ravo_client
