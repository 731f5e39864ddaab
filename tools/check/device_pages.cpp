/*
 * Passes page reads and writes on with the session and state it holds, repeating raw reads and
 * writes here on RAVO_E_TRANSFER alone.
 */
#include "device_pages.h"

#include "ravo_client/chains.h"

namespace ravo_check {

namespace {
// As the file operations do: a read tried four times (the client's packet
// reads), a write six.
constexpr int kReadCalls = 4;
constexpr int kWriteCalls = 6;
}  // namespace

int32_t DevicePages::packet(int page, uint8_t out[kMaxPagePacketLength]) {
    return ravo_client::ReadPagePacket(session_, state_, page, out);
}

int32_t DevicePages::resolvedPacket(int page, uint8_t out[kMaxPagePacketLength]) {
    return ravo_client::ReadResolvedPacket(session_, state_, page, pageCount(), out);
}

int32_t DevicePages::page(int page, int16_t mode, uint8_t out[kPageReadBufferBytes]) {
    // Starting from a transfer failure lets the first call run; another result ends the loop at
    // once.
    int32_t r = RAVO_E_TRANSFER;
    for (int call = 0; call < kReadCalls && r == RAVO_E_TRANSFER; ++call)
        r = RavoExtendedReadPage(session_, state_, static_cast<int16_t>(page), out, mode);
    return r;
}

int32_t DevicePages::writePacket(int page, const uint8_t *data, int length) {
    int32_t r = RAVO_E_TRANSFER;
    for (int call = 0; call < kWriteCalls && r == RAVO_E_TRANSFER; ++call)
        r = RavoWritePacket(session_, state_, static_cast<int16_t>(page), data, static_cast<int16_t>(length));
    // Only an answer equal to length is success: 20 for a 29-byte packet becomes RAVO_E_TRANSFER,
    // without another try.
    return r == length ? RAVO_OK : (r < 0 ? r : RAVO_E_TRANSFER);
}

}  // namespace ravo_check
