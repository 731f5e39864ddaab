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

// Sleeps until shortly before TickMicroseconds() reaches deadline, so that a
// caller who then polls the clock for the last stretch burns little CPU and
// still ends on time; returns at once when less than that stretch is left,
// or when a replaced tick source drives the clock (the caller's polling
// moves it).
void SleepTowards(uint64_t deadlineMicroseconds);

// Replaces the tick source (tests drive the clock with it); null restores
// the monotonic clock.
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);

}  // namespace ravo::platform
