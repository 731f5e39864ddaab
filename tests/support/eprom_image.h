// EPROM device images as the tests build and expect them, written out from
// the on-device rules: packets (length, data, inverted CRC-16 seeded with the
// page number, low byte first), add-file pages, and status memory, where a
// programmed bit reads 0. Memory types 2 and 4 keep the write protection of
// page p in bit p and its used mark in bit 4 + p of status byte 0, its
// redirection byte at status byte 1 + p. Memory type 3 keeps one bit per page
// at status bytes 0 + p/8 (write protection), 32 + p/8 (redirection
// protection), 64 + p/8 (used mark), and the redirection byte at 256 + p.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/device_spec.h"
#include "tests/common/bytes.h"
#include "tests/common/packet_bytes.h"
#include "tests/common/patterns.h"

namespace jobtest {

using Bytes = std::vector<uint8_t>;
constexpr int kPageSize = 32;

using testcommon::PacketBytes;
using testcommon::Pattern;
using testcommon::Text;

// A directory entry: name, extension byte, start page, page count.
Bytes DirectoryEntry(const char *name, uint8_t extension, uint8_t start, uint8_t pages);

struct EpromImage {
    explicit EpromImage(uint8_t family);

    uint8_t family;
    int memoryType;
    int pages;
    Bytes memory;  // all data pages, 0xFF where erased
    Bytes status;  // all of status memory

    void putPacket(uint8_t page, const Bytes &data);
    void putBytes(uint8_t page, int offset, const Bytes &bytes);
    void markUsed(uint8_t page);
    void redirect(uint8_t page, uint8_t to);
    void writeProtect(uint8_t page);
    void protectRedirection(uint8_t page);
    Bytes page(int page) const;

    // What status memory says of a page.
    bool used(int page) const;
    bool writeProtected(int page) const;
    bool redirectionProtected(int page) const;
    uint8_t redirection(int page) const;  // the replacing page, 0 when none

    // The root of a device formatted for this family, with entries after the
    // header and the continuation last.
    Bytes root(const Bytes &entries = {}, uint8_t continuation = 0) const;
    // A formatted device: root packet in page 0, page 0 used.
    static EpromImage Formatted(uint8_t family);
    // A formatted device whose root holds one empty subdirectory, on page.
    static EpromImage WithSubdirectory(uint8_t family, const char *name, uint8_t page);
    // A formatted device whose root holds one open add-file on page 1, with
    // content written in it.
    static EpromImage WithOpenAddFile(uint8_t family, const char *name, const Bytes &content);

    trelsim::DeviceSpec device(const trelsim::Rom &rom) const;
};

// The image as the device now holds it, memory and status at their full sizes.
EpromImage ImageOf(const trelsim::DeviceSpec &device);

// Readable differences between two images; empty when they agree.
std::string Differences(const EpromImage &expected, const EpromImage &actual);

}  // namespace jobtest
