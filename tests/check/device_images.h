// NVRAM device images written out from the format rules: packets (length,
// data, inverted CRC-16 seeded with the page number), a root whose header
// holds the page bitmap (16 pages) or names the bitmap file (64 and 256
// pages: page 1, and page 2 for the bitmap's last 4 bytes), directory
// entries (name, extension, start page, page count), and file chains whose
// packets end with the number of the next page (0 on the last). And the
// check's problems as the tests name them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "tests/common/bytes.h"
#include "tests/support/eprom_image.h"
#include "sim/device_spec.h"
#include "slotdriver/slot_driver_client.h"
#include "structure_check.h"
#include "support/slot_bus.h"

namespace checktest {

using jobtest::Bytes;
using jobtest::DirectoryEntry;

using testcommon::Joined;

struct NvramImage {
    explicit NvramImage(uint8_t family);  // 0x06 (16 pages), 0x0A (64), 0x0C (256)

    uint8_t family;
    int pages;
    Bytes memory;
    std::vector<int> used;  // pages the bitmap marks

    void putPacket(int page, const Bytes &data);
    // The root packet with these entries and continuation, and the bitmap of
    // `used` where the family keeps it.
    void putRoot(const Bytes &entries, uint8_t continuation = 0);
    // A file of one packet per page: `content` bytes each, linked in order.
    void putChain(const std::vector<int> &chain, uint8_t seed);
    // A subdirectory's first packet: header, entries, continuation.
    void putDirectory(int page, const Bytes &entries, uint8_t continuation = 0);
    void markUsed(std::initializer_list<int> pages);
    Bytes page(int number) const;
    // The bitmap bytes of `used`.
    Bytes bitmapBytes() const;

    trelsim::DeviceSpec device() const;
};

// A problem as the tests name it: kind, page, and the owners by path.
struct Expected {
    ravo_check::ProblemKind kind;
    int page;
    std::string owner;  // "/", "/SUB", "/SUB/INNR.2", "bitmap", or "" for none
    std::string otherOwner = "";
};
bool operator==(const Expected &a, const Expected &b);
void PrintTo(const Expected &e, std::ostream *out);

// An owner's path: names without their padding (a blank name stays four
// spaces), bytes outside printable ASCII as '?', ".ext" for files.
std::string OwnerPath(const ravo_check::Report &report, int owner);
std::vector<Expected> Found(const ravo_check::Report &report);

// A test on the slot-level driver: a device alone on the bus, made current.
class CheckTest : public nettest::SlotBusTest {
  protected:
    trelsim::ModelDevice &use(const trelsim::DeviceSpec &deviceSpec);
    ravo_check::Report check() { return ravo_check::CheckStructure(handle_, state()); }
    trelsim::ModelDevice *device_ = nullptr;
};

}  // namespace checktest
