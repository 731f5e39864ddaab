// Wire protocol of the virtual serial port that trelsim serves on a Unix
// stream socket. Shared by the server (tools/trelsim, sim/) and its client,
// the virtual-port backend of the serial driver's port layer.
//
// Every request is a frame: a 4-byte header followed by `length` payload
// bytes. The server answers every request with one frame carrying the same
// op, a status (0 = done) and the reply payload. Multi-byte fields are little
// endian. One client is served at a time; a second connection is answered
// with a Hello reply of status kStatusBusy and closed.
#pragma once

#include <cstdint>

namespace trelsim::protocol {

constexpr uint32_t kVersion = 1;
constexpr uint16_t kMaxPayload = 4096;
// Longest time-out of a Read; a longer one is refused as a bad request.
constexpr uint32_t kMaxReadWaitMs = 60000;

enum class Op : uint8_t {
    Hello = 1,       // request: u32 version; reply: u32 version
    SetLine = 2,     // request: u32 baud, u8 data bits, u8 parity (0 none), u8 stop bits (1)
    Write = 3,       // request: the characters to send; reply: none
    Read = 4,        // request: u16 count, u32 time-out ms (kMaxReadWaitMs at most); reply: up to count echo characters
    Waiting = 5,     // reply: u32 echo characters waiting
    Purge = 6,       // drops every waiting echo character
    SetBreak = 7,    // request: u8 on (1) or off (0)
    SetModem = 8,    // request: u8 dtr, u8 rts (1 asserted, 0 dropped)
    GetModem = 9,    // reply: u8 dsr (1 asserted)
    GetStats = 10,   // reply: Stats
    ResetStats = 11, // sets every statistic to 0
};

constexpr uint8_t kStatusDone = 0;
constexpr uint8_t kStatusBadRequest = 1;
constexpr uint8_t kStatusBusy = 2;
constexpr uint8_t kStatusBadLine = 3;  // a line setting the adapter cannot take

struct FrameHeader {
    uint8_t op;
    uint8_t status;
    uint8_t length[2];  // little endian
};
static_assert(sizeof(FrameHeader) == 4);

// Statistics of the modelled line, all counted since the server started or
// the last ResetStats. Sent as 8 little-endian u64 values in this order.
struct Stats {
    uint64_t characters;   // characters sent by the client
    uint64_t roundTrips;   // reads that followed at least one write
    uint64_t resets;       // reset pulses the devices saw
    uint64_t lineTimeNs;   // characters x 10 bits / line speed, plus break and pulse time
    uint64_t breakTimeNs;  // time the line was held in the break state
    uint64_t pulseTimeNs;  // time of programming pulses and strong pull-ups
    uint64_t writes;       // Write requests
    uint64_t reads;        // Read requests
};
constexpr uint16_t kStatsPayloadSize = 8 * 8;

inline void PutU16(uint8_t *out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutU32(uint8_t *out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void PutU64(uint8_t *out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint16_t GetU16(const uint8_t *in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }

inline uint32_t GetU32(const uint8_t *in) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

inline uint64_t GetU64(const uint8_t *in) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

inline void EncodeStats(const Stats &stats, uint8_t *out) {
    const uint64_t fields[8] = {stats.characters,  stats.roundTrips,  stats.resets, stats.lineTimeNs,
                                stats.breakTimeNs, stats.pulseTimeNs, stats.writes, stats.reads};
    for (int i = 0; i < 8; ++i) PutU64(out + 8 * i, fields[i]);
}

inline Stats DecodeStats(const uint8_t *in) {
    return Stats{GetU64(in),      GetU64(in + 8),  GetU64(in + 16), GetU64(in + 24),
                 GetU64(in + 32), GetU64(in + 40), GetU64(in + 48), GetU64(in + 56)};
}

}  // namespace trelsim::protocol
