#include "platform/tick.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace ravo::platform {
namespace {

uint32_t MonotonicTick() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::atomic<TickSource> tickSource{&MonotonicTick};

// What a sleep may overshoot on an idle Linux host (the default timer slack
// is 50 us, waking takes some more): left to the caller's polling.
constexpr uint64_t kPollingMarginUs = 150;

}  // namespace

uint32_t TickCount() { return tickSource.load(std::memory_order_relaxed)(); }

// A replaced source is a test clock (the seam through which tests and the
// fuzz driver run time themselves); its milliseconds stand for this too.
uint64_t TickMicroseconds() {
    const TickSource source = tickSource.load(std::memory_order_relaxed);
    if (source != &MonotonicTick) return static_cast<uint64_t>(source()) * 1000;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

void SetTickSource(TickSource source) { tickSource.store(source ? source : &MonotonicTick); }

void SleepMs(uint32_t ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SleepTowards(uint64_t deadlineMicroseconds) {
    if (tickSource.load(std::memory_order_relaxed) != &MonotonicTick) return;
    const uint64_t now = TickMicroseconds();
    if (deadlineMicroseconds <= now + kPollingMarginUs) return;
    std::this_thread::sleep_for(std::chrono::microseconds(deadlineMicroseconds - now - kPollingMarginUs));
}

}  // namespace ravo::platform
