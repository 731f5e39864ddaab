// The delay a USB serial converter puts between the line and the host: the
// characters received for a write reach the host no sooner than this after
// the write, with an optional seeded jitter.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>

namespace trelsim {

struct ConverterLatency {
    double ms = 0.0;        // fixed part
    double jitterMs = 0.0;  // each write adds a uniform draw from 0 to this
    uint64_t seed = 1;

    bool none() const { return ms <= 0.0 && jitterMs <= 0.0; }
};

class LatencyModel {
  public:
    explicit LatencyModel(const ConverterLatency &settings = {}) : settings_(settings), random_(settings.seed) {}

    // The delay of the next write's characters.
    std::chrono::nanoseconds next();

  private:
    ConverterLatency settings_;
    std::mt19937_64 random_;
};

}  // namespace trelsim
