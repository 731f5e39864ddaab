// Where a search pass gets its read slots and puts its directions. The pass
// is the same whatever carries it; only the number of driver calls differs.
#pragma once

#include <cstdint>

#include "ravoapi.h"
#include "trel/commands.h"

namespace ravo {

// What the two read slots of a bit gave: v = 2a + b (3: no device took
// part), and a, the bit itself; negative values are a driver's failure.
struct ReadPair {
    int32_t v;
    int32_t a;
};

// Three single-bit exchanges per bit, for drivers without a search step.
class BitSlots {
  public:
    explicit BitSlots(int32_t handle) : handle_(handle) {}
    ReadPair read() {
        const int32_t a = RavoTouchBit(handle_, 1);
        const int32_t b = RavoTouchBit(handle_, 1);
        return {2 * a + b, a};
    }
    void write(int direction) { RavoTouchBit(handle_, static_cast<int16_t>(direction)); }
    void finish() {}

  private:
    int32_t handle_;
};

// The driver's search step: one call reads a bit's pair after writing the
// previous bit's direction; the last direction goes out alone.
class StepSlots {
  public:
    explicit StepSlots(int32_t handle) : handle_(handle) {}
    ReadPair read() {
        const int32_t v = RavoSearch(handle_, 0, pending_, 1, 0);
        pending_ = kNoDirection;
        return {v, v >> 1};
    }
    void write(int direction) { pending_ = static_cast<int16_t>(direction); }
    void finish() {
        if (pending_ != kNoDirection) RavoSearch(handle_, 0, pending_, 0, 0);
    }

  private:
    static constexpr int16_t kNoDirection = -1;
    int32_t handle_;
    int16_t pending_ = kNoDirection;
};

// A pass whose known prefix went out as one block: its reads first (the
// directions of those bits are on the bus already), then step by step. The
// bit whose first read slot alone ended the block gets its second now.
class PrefixThenSteps {
  public:
    PrefixThenSteps(int32_t handle, const int32_t (&reads)[kRomBits], int knownBits, int trailingReads)
        : handle_(handle), reads_(reads), knownBits_(knownBits), trailingReads_(trailingReads), steps_(handle) {}
    ReadPair read() {
        const int n = ++bits_;
        if (n <= knownBits_ || (n == knownBits_ + 1 && trailingReads_ == 2)) return {reads_[n - 1], reads_[n - 1] >> 1};
        if (n == knownBits_ + 1 && trailingReads_ == 1) {
            const int32_t a = reads_[n - 1];
            const int32_t b = RavoTouchBit(handle_, 1);
            return {b < 0 ? b : 2 * a + b, a};
        }
        return steps_.read();
    }
    void write(int direction) {
        if (bits_ > knownBits_) steps_.write(direction);
    }
    void finish() { steps_.finish(); }

  private:
    int32_t handle_;
    const int32_t (&reads_)[kRomBits];
    int knownBits_;
    int trailingReads_;
    int bits_ = 0;
    StepSlots steps_;
};

// The pairs a whole pass in one block read; its directions are on the bus.
class ReplaySlots {
  public:
    explicit ReplaySlots(const int32_t (&pairs)[kRomBits]) : pairs_(pairs) {}
    ReadPair read() {
        const int32_t v = pairs_[next_++];
        return {v, v >> 1};
    }
    void write(int) {}
    void finish() {}

  private:
    const int32_t (&pairs_)[kRomBits];
    int next_ = 0;
};

}  // namespace ravo
