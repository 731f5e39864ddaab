// How many slot characters a block write carries on a port. The serial
// driver writes the module-wide chunk size of its design. The fast driver
// times every exchange, and on a port whose echoes come back later than
// their characters' line time plus half a millisecond (a USB serial
// converter, which holds echoes for its latency) writes a whole block of up
// to 1,024 bytes in one exchange: each exchange there costs the latency,
// while the line time stays the same. Either way every chunk's echoes are
// read before the next chunk goes out.
#pragma once

#include <cstdint>

namespace ravo::ser {

// An echo later than its line time by this much comes through a converter.
constexpr uint32_t kConverterLagUs = 500;

// The characters the next block write on the port carries at most.
int ChunkCharacters(int port);

// An exchange of `characters` slot characters that began at startUs (the
// microsecond tick) has had all its echoes.
void NoteExchange(int port, int characters, uint64_t startUs);

// A chunk of `characters` failed: the chunk that the port's writes use
// becomes half of it, at least 8 (the module-wide chunk size, or the port's
// own behind a converter).
void ShrinkChunkAfterFailure(int port, int characters);

// A port being set up may have another adapter behind it: nothing is known
// of its exchanges yet.
void ForgetExchanges(int port);

// Makes every port of the module fit its chunks to the port (the fast
// driver calls it at load). The serial driver keeps the design's chunk.
void FitChunksToPorts();

}  // namespace ravo::ser
