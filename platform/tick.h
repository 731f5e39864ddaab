// Millisecond tick counter and sleeps.
#pragma once

#include <cstdint>

namespace ravo::platform {

// Milliseconds from a monotonic clock, wrapping at 32 bits.
uint32_t TickCount();

// Microseconds from the monotonic clock, or the replaced tick source's
// milliseconds x 1000 (so that tests driving the clock drive this too).
uint64_t TickMicroseconds();

// Sleeps for ms milliseconds; 0 yields the rest of the time slice.
void SleepMs(uint32_t ms);

// Replaces the tick source (tests drive the clock with it); null restores
// the monotonic clock.
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);

}  // namespace ravo::platform
