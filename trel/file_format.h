// The on-device format of the file structure: pages and packets, the page
// bitmap, directories and their entries, names, extensions, the raw pages of
// an add-file and the used marks of EPROM status memory. One home for the
// rules that ravoapi's file structure and program jobs write by, and that
// the client library (client/) and the structure check (tools/check) read
// by, so that all three judge the same bytes alike. Which memory types hold
// what is the family table's and the client's vocabulary's, not this
// header's.
#pragma once

#include <cstdint>

namespace ravo {

// Pages and packets. A packet (length byte, data, inverted CRC-16 seeded
// with the page number) starts at byte 0 of its page.
constexpr int kDevicePages = 256;               // page numbers are one byte
constexpr int kBitmapBytes = kDevicePages / 8;  // the page bitmap: one bit per page
constexpr int kPageBytes = 32;
constexpr int kStatusPageBytes = 8;
constexpr int kPacketCheckBytes = 2;  // the inverted CRC-16
// The longest packet that fits one page: the page less length byte and check bytes.
constexpr int kMaxPagePacketLength = kPageBytes - 1 - kPacketCheckBytes;

// RavoExtendedReadPage: mode 0 reads data memory, mode 1 status memory; the
// buffer takes a page with its 8 counter bytes and one byte more (the page a
// redirection names).
constexpr int16_t kDataMemory = 0;
constexpr int16_t kStatusMemory = 1;
constexpr int kPageReadBufferBytes = kPageBytes + 8 + 1;

// The page bitmap: bit p mod 8 of byte p div 8 is set while page p is used.
inline bool PageMarkedUsed(const uint8_t *bitmap, int page) { return ((bitmap[page >> 3] >> (page & 7)) & 1) != 0; }
inline void MarkPageFree(uint8_t *bitmap, int page) {
    bitmap[page >> 3] = static_cast<uint8_t>(bitmap[page >> 3] & ~(1u << (page & 7)));
}

// A file's pages: each packet holds content and, last, the continuation
// byte, the next page of the chain or 0 on the last page.
constexpr int kFilePageContent = kMaxPagePacketLength - 1;

// Directories: a chain of packets, the first starting with a 7-byte header
// (0xAA, 0x00, ...), then 7-byte entries (name, extension with the attribute
// flag in bit 7, start page, page count), the continuation byte last.
constexpr int kEntrySize = 7;
constexpr int kEntryExtension = 4;  // offsets in an entry: name first
constexpr int kEntryStartPage = 5;
constexpr int kEntryPageCount = 6;
constexpr int kHeaderSize = 7;
constexpr int kFirstPacketMin = kHeaderSize + 1;  // header and continuation byte
constexpr uint8_t kDirectoryMark = 0xAA;          // header byte 0; byte 1 is 0
constexpr int kFirstPacketEntries = (kMaxPagePacketLength - kFirstPacketMin) / kEntrySize;  // 3
constexpr int kLaterPacketEntries = (kMaxPagePacketLength - 1) / kEntrySize;                // 4

inline bool HasDirectoryMark(const uint8_t *packet) { return packet[0] == kDirectoryMark && packet[1] == 0x00; }

// Whether a packet of this length (continuation byte included) can be a
// directory's: the first holds the header and whole entries, a later one at
// least one whole entry.
inline bool IsFirstDirectoryPacket(const uint8_t *packet, int length) {
    return length >= kFirstPacketMin && (length - kFirstPacketMin) % kEntrySize == 0 && HasDirectoryMark(packet);
}
inline bool IsLaterDirectoryPacket(int length) { return length > kEntrySize && (length - 1) % kEntrySize == 0; }

// The root's header also tells where the page bitmap lives: with byte 2 bit 7
// set in header bytes 3 to 6, else in the bitmap file whose first page byte 5
// names and whose page count byte 6 holds.
constexpr int kRootBitmapFlags = 2;
constexpr uint8_t kHeaderBitmapFlag = 0x80;
constexpr int kHeaderBitmap = 3;
constexpr int kHeaderBitmapBytes = 4;
constexpr int kMaxHeaderBitmapPage = 32;  // the highest maxPage whose bitmap the header holds
constexpr int kRootBitmapFilePage = 5;
constexpr int kRootBitmapFilePages = 6;

// The extension byte of an entry: ordinary files 0 to 99, the kinds set
// apart, and the attribute flag in bit 7.
constexpr uint8_t kHighestOrdinaryExtension = 99;
constexpr uint8_t kAddFileExtension = 100;  // grows in place on EPROM devices
constexpr uint8_t kCounterExtension = 101;  // one page, read with the page's counter bytes
constexpr uint8_t kDirectoryExtension = 127;
constexpr uint8_t kAttributeFlag = 0x80;

// A stored extension byte without its attribute flag.
inline uint8_t ExtensionOf(uint8_t stored) { return static_cast<uint8_t>(stored & ~kAttributeFlag); }

// Attribute of a stored entry: 1 for a flagged file, 2 for a flagged
// subdirectory, else 0.
inline uint8_t EntryAttribute(uint8_t extensionByte) {
    if (!(extensionByte & kAttributeFlag)) return 0;
    return ExtensionOf(extensionByte) == kDirectoryExtension ? 2 : 1;
}

// Names: 4 bytes, each a letter (a-z taken as A-Z), a digit 1 to 9 or one of
// " !#$%&'-@^_`{}~", at least one of them not a space, since a shorter name
// is padded with spaces and a name of spaces alone is no name.
constexpr int kNameBytes = 4;
constexpr char kNamePunctuation[] = " !#$%&'-@^_`{}~";

// a to z give A to Z; every other value unchanged.
constexpr uint8_t ToUpperAscii(uint8_t character) {
    return character >= 'a' && character <= 'z' ? static_cast<uint8_t>(character - 'a' + 'A') : character;
}

// True for a byte a name may hold, taken without case.
constexpr bool IsNameCharacter(uint8_t character) {
    const uint8_t upper = ToUpperAscii(character);
    if (upper >= 'A' && upper <= 'Z') return true;
    if (upper >= '1' && upper <= '9') return true;
    for (const char punctuation : kNamePunctuation)
        if (punctuation != 0 && upper == static_cast<uint8_t>(punctuation)) return true;
    return false;
}

// True when the 4 bytes, taken without case, make a name the library accepts.
constexpr bool IsAllowedName(const uint8_t name[kNameBytes]) {
    bool blank = true;
    for (int i = 0; i < kNameBytes; ++i) {
        if (!IsNameCharacter(name[i])) return false;
        if (name[i] != ' ') blank = false;
    }
    return !blank;
}

// An add-file's pages stay raw while it grows: byte 0 and the check bytes
// erased, bytes 1 to 28 content (erased where nothing was written yet), byte
// 29 the link to the next page, erased on the last page and 0 once the file
// is terminated.
constexpr uint8_t kErased = 0xFF;
constexpr int kAddFileLinkByte = kFilePageContent + 1;
constexpr uint8_t kTerminatedLink = 0;

// EPROM used marks, which stand for the page bitmap there: a programmed bit
// reads 0. Small status (all of it in status page 0): bits 4 to 7 of byte 0
// for pages 0 to 3. Paged status: one bit per page, from the family's bitmap
// page of the status memory on.
constexpr int kSmallStatusUsedMarkBit = 4;  // + p, in byte 0
inline uint8_t SmallStatusUsedMarks(uint8_t byte0) { return static_cast<uint8_t>(~(byte0 >> 4) & 0x0F); }

}  // namespace ravo
