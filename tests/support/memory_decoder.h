// The file structure of an EPROM device decoded from its memory alone, by the
// format rules written out here, independently of the library: page
// redirections in status memory, packets (length, data, inverted CRC-16
// seeded with the page number, low byte first), directories (a chain of
// packets, the first with a 7-byte header 0xAA 0x00 ..., then 7-byte entries
// of name, extension, start page and page count, the continuation byte
// last), files as chains of packets whose last data byte links on (0 ends),
// and open add-files as chains of raw pages (byte 0 erased, content in bytes
// 1 to 28, the link in byte 29, erased or 0 on the last page).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/eprom_image.h"

namespace jobtest {

struct Decoded {
    // What breaks the rules: a packet that does not read, a page reached
    // twice (cross-linked), a reached page whose used mark is not programmed.
    std::vector<std::string> faults;
    // "/NAME.ext" and "/SUB/NAME.ext" -> content; directories as "/SUB/" -> {}.
    // Names keep their padding spaces; extensions without the attribute flag.
    std::map<std::string, Bytes> files;
};

Decoded Decode(const EpromImage &image);

// Faults first, then the files, one a line.
std::string Describe(const Decoded &decoded);

}  // namespace jobtest
