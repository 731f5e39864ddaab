// NVRAM device memory (memory type 1, at most 32 pages) built and decoded
// by the format rules written out here, apart from the library: every page
// of the structure holds one packet (length, data, inverted CRC-16 seeded
// with the page number, low byte first) whose last data byte is the next
// page of its chain (0 ends it); a directory's first packet starts with a
// 7-byte header (0xAA 0x00, then for the root 0x80 and the page bitmap of
// four bytes, bit p%8 of byte p/8 for page p), then 7-byte entries (name of
// 4 bytes padded with spaces, extension with the attribute in bit 7, start
// page, page count); a file's packets hold up to 28 bytes of it each.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gatewaytest {

using Bytes = std::vector<uint8_t>;

struct NvramFile {
    std::string name;  // up to 4 characters as stored
    int extension = 1;
    Bytes content;
};

// A formatted device of `pages` pages whose root holds the files (at most
// three), laid out on pages 1, 2, ... in their order.
Bytes NvramImage(int pages, const std::vector<NvramFile> &files);

struct DecodedNvram {
    std::vector<std::string> faults;  // packets that do not read, headers that are not there
    // "/NAME.EXT" and "/SUB/NAME.EXT" (names without their padding) ->
    // content; a directory as "/SUB/" -> {}.
    std::map<std::string, Bytes> files;
    std::vector<bool> used;  // the root's bitmap, page by page
};

DecodedNvram DecodeNvram(const Bytes &memory);

}  // namespace gatewaytest
