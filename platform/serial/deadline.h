// A time-out measured from its start: every blocking call of the serial
// backends waits on one, so "until done or the total time ran out" is
// written once.
#pragma once

#include <chrono>
#include <cstdint>

namespace ravo::platform::serial {

class Deadline {
  public:
    explicit Deadline(uint32_t totalMs)
        : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs)) {}

    bool expired() const { return std::chrono::steady_clock::now() >= end_; }

    // Milliseconds left, rounded up so that a poll never wakes early; 0 when expired.
    int remainingMs() const {
        const auto left = end_ - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return 0;
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        return static_cast<int>((us + 999) / 1000);
    }

  private:
    std::chrono::steady_clock::time_point end_;
};

}  // namespace ravo::platform::serial
