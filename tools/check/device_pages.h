// The current device's pages as the check reads and writes them: packets,
// raw pages and status pages through the public operations, each transfer
// tried again while the bus answers a transfer failure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "trel/file_format.h"
#include "ravoapi.h"

namespace ravo_check {

using ravo::kMaxPagePacketLength;
using ravo::kPageReadBufferBytes;

// Pages, offsets and owners are ints, as the public operations count them;
// this is one as an index of the check's tables.
inline std::size_t Index(int value) { return static_cast<std::size_t>(value); }

class DevicePages {
  public:
    DevicePages(int32_t session, void *state, const RavoFamilyProperties &family)
        : session_(session), state_(state), family_(family) {}

    const RavoFamilyProperties &family() const { return family_; }
    int pageCount() const { return family_.maxPage + 1; }

    // The packet of page into out: its length (0 to 29); RAVO_E_REDIRECTED
    // with the replacing page in out[0] (EPROM); RAVO_E_TOO_LONG for a
    // packet longer than a page; another failure when it does not read.
    int32_t packet(int page, uint8_t out[kMaxPagePacketLength]);
    // The same after the EPROM redirections from page on (RAVO_E_REDIRECTED
    // when they do not end).
    int32_t resolvedPacket(int page, uint8_t out[kMaxPagePacketLength]);

    // A data page (mode 0) or status page (mode 1) as RavoExtendedReadPage
    // gives it: the number of bytes, or a failure.
    int32_t page(int page, int16_t mode, uint8_t out[kPageReadBufferBytes]);

    // Writes a packet of one page: RAVO_OK or the failure.
    int32_t writePacket(int page, const uint8_t *data, int length);

  private:
    int32_t session_;
    void *state_;
    RavoFamilyProperties family_;
};

}  // namespace ravo_check
