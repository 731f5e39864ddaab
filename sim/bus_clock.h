// Modelled time of the virtual bus. The drivers carry out slots and resets
// far faster than a line would, so the clock adds the nominal time of each
// to the real time since the bus was made; real time still counts, so that a
// host that sleeps to let a device work is seen to wait. Tests that need
// exact times leave real time out and advance the clock themselves.
#pragma once

#include <chrono>
#include <cstdint>

namespace trelsim {

class BusClock {
  public:
    using Clock = std::chrono::steady_clock;

    // Nanoseconds since the bus was made.
    uint64_t now() const;

    // Line time that passed without real time passing.
    void advance(uint64_t ns) { modelledNs_ += ns; }

    // false: only advance() moves the clock.
    void countRealTime(bool on);

  private:
    Clock::time_point start_ = Clock::now();
    bool realTime_ = true;
    uint64_t frozenRealNs_ = 0;  // real time counted before countRealTime(false)
    uint64_t modelledNs_ = 0;
};

}  // namespace trelsim
