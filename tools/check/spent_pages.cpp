#include "spent_pages.h"

#include "trel/file_format.h"

namespace ravo_check {

namespace {

constexpr int kCheckBytesAt = ravo::kAddFileLinkByte + 1;  // the two check bytes of a packet

// An open add-file page: byte 0 and the check bytes erased, something
// programmed in the content or the link.
bool AddFileBytes(const uint8_t *raw) {
    if (raw[0] != ravo::kErased || raw[kCheckBytesAt] != ravo::kErased || raw[kCheckBytesAt + 1] != ravo::kErased)
        return false;
    for (int i = 1; i <= ravo::kAddFileLinkByte; ++i)
        if (raw[i] != ravo::kErased) return true;
    return false;
}

bool Erased(const uint8_t *raw) {
    for (int i = 0; i < ravo::kPageBytes; ++i)
        if (raw[i] != ravo::kErased) return false;
    return true;
}

}  // namespace

LeftPage WhatIsLeft(DevicePages &pages, int page) {
    uint8_t packet[kMaxPagePacketLength];
    const int32_t length = pages.packet(page, packet);
    if (length >= 0 || length == RAVO_E_REDIRECTED) return LeftPage::ByJob;
    uint8_t raw[kPageReadBufferBytes];
    if (pages.page(page, ravo::kDataMemory, raw) < ravo::kPageBytes) return LeftPage::Unknown;
    if (AddFileBytes(raw)) return LeftPage::ByJob;
    return Erased(raw) ? LeftPage::Erased : LeftPage::Unknown;
}

}  // namespace ravo_check
