// Blocks of bytes sent as slots in chunks, each byte replaced by the byte read.
#include "ravoser/bus/bus_state.h"
#include "platform/tick.h"
#include "ravoser/bus/driver.h"
#include "ravoser/bus/port_chunks.h"
#include "ravoser/port/com_port.h"

namespace ravo::ser {
namespace {

// Room for the largest chunk plus the characters by which its last byte may
// overrun it. Each call keeps its own, so that blocks on different ports at
// the same time never share one.
constexpr int kChunkBufferSize = (kConverterChunk > kMaxChunkSize ? kConverterChunk : kMaxChunkSize) + kSlotsPerByte - 1;
using ChunkBuffer = uint8_t[kChunkBufferSize];

// Fills the character buffer from block[first] on until it holds at least the
// port's chunk or the block is used up; returns the bytes taken.
int FillChunk(int port, const uint8_t *block, int first, int length, ChunkBuffer &chunkCharacters) {
    int taken = 0;
    int characters = 0;
    while (first + taken < length && (taken == 0 || characters < ChunkCharacters(port)) &&
           characters + kSlotsPerByte <= static_cast<int>(sizeof chunkCharacters)) {
        const uint8_t byte = block[first + taken];
        for (int i = 0; i < kSlotsPerByte; ++i) chunkCharacters[characters++] = SlotCharacter(port, (byte >> i) & 1);
        ++taken;
    }
    return taken;
}

void DecodeChunk(int port, uint8_t *block, int first, int bytes, const ChunkBuffer &chunkCharacters) {
    for (int b = 0; b < bytes; ++b) {
        uint8_t value = 0;
        for (int i = 0; i < kSlotsPerByte; ++i) {
            value = static_cast<uint8_t>(value | (SampledBit(port, chunkCharacters[b * kSlotsPerByte + i]) << i));
        }
        block[first + b] = value;
    }
}

}  // namespace

int16_t BlockStream(int32_t session, uint8_t *block, int16_t length) {
    if (length > RAVO_MAX_BLOCK_LENGTH) return RAVO_E_BLOCK;
    const int16_t check = CheckPort(session);
    if (check != 0) return check;
    // An empty (or negative) length sends nothing and leaves the buffer alone.
    if (length <= 0) return length;
    const int16_t start = CheckPortForBus(session);
    if (start != 0) return start;
    const int port = PortOfSession(session);
    ComPurge(port);
    ChunkBuffer chunkCharacters;
    for (int first = 0; first < length;) {
        const int bytes = FillChunk(port, block, first, length, chunkCharacters);
        const int16_t characters = static_cast<int16_t>(bytes * kSlotsPerByte);
        int16_t waiting = 0;
        const uint64_t startUs = platform::TickMicroseconds();
        if (ComWrite(port, 0, characters, chunkCharacters) != 1 ||
            ComRead(port, 0, characters, chunkCharacters, &waiting) != characters) {
            // Later blocks use half as many characters, at least 8.
            ShrinkChunkAfterFailure(port, characters);
            return RAVO_E_SLOT;
        }
        NoteExchange(port, characters, startUs);
        DecodeChunk(port, block, first, bytes, chunkCharacters);
        first += bytes;
    }
    return length;
}

}  // namespace ravo::ser
