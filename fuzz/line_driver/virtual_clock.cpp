// The tick counter and sleeps of the platform layer, replaced for fuzzing by
// a virtual clock: every reading advances it by a millisecond and a sleep
// advances it by its length, so time-outs and spins end at once and a run
// never waits for real time. Linked into the fuzz line driver in place of
// platform/tick.cpp, so it defines every function of platform/tick.h (a
// missing one pulls tick.cpp in and the link fails on duplicates).
#include <atomic>

#include "platform/tick.h"

namespace ravo::platform {
namespace {

std::atomic<uint32_t> virtualMs{0};

}  // namespace

uint32_t TickCount() { return virtualMs.fetch_add(1) + 1; }

uint64_t TickMicroseconds() { return uint64_t{TickCount()} * 1000; }

void SleepMs(uint32_t ms) { virtualMs.fetch_add(ms); }

void SleepTowards(uint64_t deadlineMicroseconds) {
    const auto deadlineMs = static_cast<uint32_t>(deadlineMicroseconds / 1000);
    const uint32_t now = virtualMs.load();
    if (deadlineMs > now) virtualMs.fetch_add(deadlineMs - now);
}

void SetTickSource(TickSource) {}

}  // namespace ravo::platform
