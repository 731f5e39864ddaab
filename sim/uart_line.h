// One direction of a serial line as a waveform of characters (start bit, 8
// data bits least significant first, stop bit), and a receiver that reads it
// at its own rate: at the sender's rate it reads back exactly what was sent;
// at another rate it reads what a UART would, garbage and framing errors.
// Times are in nanoseconds on one time base.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace trelsim {

// Bit time of a rate, whole nanoseconds.
constexpr uint64_t BitNs(uint32_t baud) { return 1000000000ull / baud; }
constexpr uint64_t CharacterNs(uint32_t baud) { return 10 * BitNs(baud); }

struct LineFrame {
    uint64_t startNs;  // the start bit's falling edge
    uint64_t bitNs;
    uint8_t value;
    uint64_t endNs() const { return startNs + 10 * bitNs; }
};

// The line level over time: low inside start bits and 0 data bits, high
// (idle) everywhere else. Frames are added in time order and never overlap.
class LineWaveform {
  public:
    void add(const LineFrame &frame) { frames_.push_back(frame); }
    bool empty() const { return frames_.empty(); }
    const std::vector<LineFrame> &frames() const { return frames_; }
    int level(uint64_t t) const;
    // The first moment at or after t where the line is low, if any.
    std::optional<uint64_t> nextLow(uint64_t t) const;
    // The first moment at or after t where the line is high.
    uint64_t nextHigh(uint64_t t) const;
    // Index of the frame that holds moment t, or -1.
    int frameAt(uint64_t t) const;

  private:
    std::vector<LineFrame> frames_;
};

// Where a receiver that is free from `fromNs` on sees the next start bit:
// the first falling edge after the line was high (idle before the first
// frame counts as high).
std::optional<uint64_t> NextStartEdge(const LineWaveform &line, uint64_t fromNs);

struct ReceivedCharacter {
    uint8_t value;
    bool framingError;  // the stop bit read low: the line was at space
    uint64_t startNs;
    uint64_t endNs;  // where the receiver is done with it (middle of the stop bit)
};

// Reads the next character at or after `fromNs` at bit time `bitNs`: waits
// for the line to be high, then for a falling edge, and samples each bit in
// its middle.
std::optional<ReceivedCharacter> ReceiveCharacter(const LineWaveform &line, uint64_t fromNs, uint64_t bitNs);

// Every character a receiver at `bitNs` reads from the whole waveform.
std::vector<ReceivedCharacter> ReceiveAll(const LineWaveform &line, uint64_t bitNs);

}  // namespace trelsim
