/*
 * Reads an EPROM image back into named file contents and a list of faults, starting at the root on
 * page 0 and following redirections, directory chains and file chains. Every page is claimed
 * through reach, which records its first owner, so a page met twice is a fault and loops through
 * files or subdirectories come to an end. A file whose chain fails is left out and reported, while
 * a missing used mark or a wrong page count is reported and the content kept. One Decoder serves
 * one run.
 */
#include "tests/support/memory_decoder.h"

#include <sstream>

namespace jobtest {
namespace {

constexpr uint8_t kDirectoryExtension = 127;
constexpr uint8_t kAddFileExtension = 100;
constexpr int kEntryBytes = 7;
constexpr int kContentPerPage = 28;
constexpr int kLinkByte = 29;
constexpr uint8_t kErased = 0xFF;

uint16_t Crc16(uint16_t crc, uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    return crc;
}

// A 29-byte packet on a raw page: what a run makes of an add-file page it terminates.
bool ValidPacket(const Bytes &page, int number) {
    const int length = page[0];
    // With 29 data bytes the checksum takes positions 30 and 31, the end of the page; a longer
    // length would read past it.
    if (length > 29) return false;
    // Seeding with the page number ties a packet to its page; the sum covers the length byte too.
    uint16_t crc = static_cast<uint16_t>(number);
    for (int i = 0; i <= length; ++i) crc = Crc16(crc, page[i]);
    crc = static_cast<uint16_t>(~crc);
    return page[1 + length] == (crc & 0xFF) && page[2 + length] == (crc >> 8);
}

class Decoder {
  public:
    explicit Decoder(const EpromImage &image) : image_(image) {}

    Decoded run() {
        directory(0, "/");
        return std::move(out_);
    }

  private:
    void fault(const std::string &text) { out_.faults.push_back(text); }

    // The page that reads for `page` after its redirections, taken by `who`;
    // -1 when it cannot be reached or is taken already.
    int reach(int page, const std::string &who) {
        for (int hop = 0; hop <= image_.pages; ++hop) {
            if (page <= 0 && hop > 0) break;
            if (page >= image_.pages) break;
            const int next = image_.redirection(page);
            if (next == 0) {
                // Only the page at the end of the redirections is claimed: with page 0 redirected
                // to 2, page 2 gets the owner. When there is one already, emplace keeps it.
                const auto [owner, added] = owners_.emplace(page, who);
                if (!added) {
                    fault("page " + std::to_string(page) + " cross-linked: " + owner->second + " and " + who);
                    return -1;
                }
                if (!image_.used(page)) fault("page " + std::to_string(page) + " of " + who + " is not marked used");
                return page;
            }
            page = next;
        }
        fault(who + ": redirection of page " + std::to_string(page) + " leads nowhere");
        return -1;
    }

    // The data of the packet that reads for page; false when it does not read.
    bool packet(int page, const std::string &who, Bytes &data) {
        const int at = reach(page, who);
        if (at < 0) return false;
        const Bytes bytes = image_.page(at);
        // Checked with at, not page, because a moved packet is seeded with the page it lies on.
        if (bytes[0] > 29 || !ValidPacket(bytes, at)) {
            fault(who + ": the packet of page " + std::to_string(at) + " does not read");
            return false;
        }
        data.assign(bytes.begin() + 1, bytes.begin() + 1 + bytes[0]);
        return true;
    }

    void directory(int start, const std::string &path) {
        const std::string who = "directory " + path;
        int page = start;
        for (int packets = 0; packets <= image_.pages; ++packets) {
            Bytes data;
            if (!packet(page, who, data)) return;
            size_t first = 0;
            if (packets == 0) {
                if (data.size() < 8 || data[0] != 0xAA || data[1] != 0x00) return fault(who + ": no directory header");
                first = kEntryBytes;
            }
            if (data.empty() || (data.size() - 1) % kEntryBytes != 0) return fault(who + ": packet of a bad length");
            // In a first packet of 15 data bytes the one entry is at 7, and the loop stops at 14,
            // the continuation. Later packets have no header and start at 0.
            for (size_t e = first; e + kEntryBytes < data.size(); e += kEntryBytes) entry(path, &data[e]);
            const uint8_t next = data.back();
            if (next == 0) return;
            page = next;
        }
        fault(who + ": the chain does not end");
    }

    void entry(const std::string &path, const uint8_t *e) {
        // Bit 7 is the protection attribute, so 0x81 gives the same file name as extension 1.
        const uint8_t extension = e[4] & 0x7F;
        const std::string name = path + std::string(reinterpret_cast<const char *>(e), 4);
        if (extension == kDirectoryExtension) {
            out_.files[name + "/"] = {};
            return directory(e[5], name + "/");
        }
        const std::string file = name + "." + std::to_string(extension);
        // A page count of 0 marks an add-file still open; with any other count it reads as a
        // packet chain below.
        if (extension == kAddFileExtension && e[6] == 0) return openAddFile(file, e[5]);
        Bytes content;
        int page = e[5];
        int pages = 0;
        for (; pages <= image_.pages; ++pages) {
            Bytes data;
            if (!packet(page, file, data)) return;
            if (data.empty()) return fault(file + ": empty packet");
            content.insert(content.end(), data.begin(), data.end() - 1);
            if (data.back() == 0) break;
            page = data.back();
        }
        // The counter is the index of the last packet read, so a chain of three leaves 2.
        if (pages + 1 != e[6])
            fault(file + ": the entry counts " + std::to_string(e[6]) + " pages, the chain " +
                  std::to_string(pages + 1));
        out_.files[file] = content;
    }

    // Raw pages; a page that a cut termination already made a packet reads on.
    void openAddFile(const std::string &file, int page) {
        Bytes content;
        for (int pages = 0; pages <= image_.pages; ++pages) {
            const int at = reach(page, file);
            if (at < 0) return;
            const Bytes bytes = image_.page(at);
            // In a 29-byte packet the content lies at positions 1 to 28 and the link at 29, just
            // as on a raw page, so the same lines read both.
            if (bytes[0] != kErased && !(bytes[0] == 29 && ValidPacket(bytes, at))) {
                return fault(file + ": page " + std::to_string(at) + " is neither raw nor a packet");
            }
            // Erased bytes are kept: an add-file holding ABC decodes to 28 bytes, the last 25 of
            // them 0xFF.
            content.insert(content.end(), bytes.begin() + 1, bytes.begin() + 1 + kContentPerPage);
            const uint8_t link = bytes[kLinkByte];
            if (link == kErased || link == 0) {
                out_.files[file] = content;
                return;
            }
            page = link;
        }
        fault(file + ": the chain does not end");
    }

    const EpromImage &image_;
    std::map<int, std::string> owners_;
    Decoded out_;
};

}  // namespace

Decoded Decode(const EpromImage &image) { return Decoder(image).run(); }

// Faults come first, and files show their size only, so equal texts do not prove equal contents.
std::string Describe(const Decoded &decoded) {
    std::ostringstream text;
    for (const std::string &f : decoded.faults) text << "fault: " << f << "\n";
    for (const auto &[name, content] : decoded.files) text << name << " (" << content.size() << " bytes)\n";
    return text.str();
}

}  // namespace jobtest
