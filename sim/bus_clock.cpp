/*
 * Adds modelled line time to elapsed real time, which can be stopped and resumed.
 */
#include "sim/bus_clock.h"

namespace trelsim {

namespace {
uint64_t Since(BusClock::Clock::time_point start) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(BusClock::Clock::now() - start).count();
    return ns > 0 ? static_cast<uint64_t>(ns) : 0;
}
}  // namespace

uint64_t BusClock::now() const { return (realTime_ ? Since(start_) : frozenRealNs_) + modelledNs_; }

void BusClock::countRealTime(bool on) {
    if (on == realTime_) return;
    if (on) {
        // Moving the start back by the frozen time lets the clock go on where it stopped, without
        // counting the pause.
        start_ = Clock::now() - std::chrono::nanoseconds(frozenRealNs_);
    } else {
        frozenRealNs_ = Since(start_);
    }
    realTime_ = on;
}

}  // namespace trelsim
