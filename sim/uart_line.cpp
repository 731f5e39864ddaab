#include "sim/uart_line.h"

namespace trelsim {

namespace {
// Bit k of a frame (0 start, 1 to 8 data, 9 stop) as a line level.
int FrameBit(const LineFrame &frame, uint64_t k) {
    if (k == 0) return 0;
    if (k >= 9) return 1;
    return (frame.value >> (k - 1)) & 1;
}
}  // namespace

int LineWaveform::frameAt(uint64_t t) const {
    // Frames come in time order; a receiver moves forward, so a linear scan
    // from the end of the earlier ones stays short.
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        if (t < frames_[i].startNs) return -1;
        if (t < frames_[i].endNs()) return static_cast<int>(i);
    }
    return -1;
}

int LineWaveform::level(uint64_t t) const {
    const int index = frameAt(t);
    if (index < 0) return 1;
    const LineFrame &frame = frames_[static_cast<std::size_t>(index)];
    return FrameBit(frame, (t - frame.startNs) / frame.bitNs);
}

std::optional<uint64_t> LineWaveform::nextLow(uint64_t t) const {
    for (const LineFrame &frame : frames_) {
        if (frame.endNs() <= t) continue;
        const uint64_t from = t > frame.startNs ? (t - frame.startNs) / frame.bitNs : 0;
        for (uint64_t k = from; k < 10; ++k) {
            if (FrameBit(frame, k) == 0) {
                const uint64_t bitStart = frame.startNs + k * frame.bitNs;
                return bitStart > t ? bitStart : t;
            }
        }
    }
    return std::nullopt;
}

uint64_t LineWaveform::nextHigh(uint64_t t) const {
    uint64_t at = t;
    while (level(at) == 0) {
        const int index = frameAt(at);
        const LineFrame &frame = frames_[static_cast<std::size_t>(index)];
        at = frame.startNs + ((at - frame.startNs) / frame.bitNs + 1) * frame.bitNs;
    }
    return at;
}

std::optional<uint64_t> NextStartEdge(const LineWaveform &line, uint64_t fromNs) {
    // The line is idle before the first frame, so its start bit is an edge.
    if (!line.empty() && fromNs <= line.frames().front().startNs) return line.frames().front().startNs;
    return line.nextLow(line.nextHigh(fromNs));
}

std::optional<ReceivedCharacter> ReceiveCharacter(const LineWaveform &line, uint64_t fromNs, uint64_t bitNs) {
    const std::optional<uint64_t> edge = NextStartEdge(line, fromNs);
    if (!edge) return std::nullopt;
    uint8_t value = 0;
    for (uint64_t k = 1; k <= 8; ++k)
        if (line.level(*edge + k * bitNs + bitNs / 2)) value = static_cast<uint8_t>(value | (1u << (k - 1)));
    const uint64_t stopSample = *edge + 9 * bitNs + bitNs / 2;
    return ReceivedCharacter{value, line.level(stopSample) == 0, *edge, stopSample};
}

std::vector<ReceivedCharacter> ReceiveAll(const LineWaveform &line, uint64_t bitNs) {
    std::vector<ReceivedCharacter> received;
    uint64_t from = line.empty() ? 0 : line.frames().front().startNs;
    while (const std::optional<ReceivedCharacter> next = ReceiveCharacter(line, from, bitNs)) {
        received.push_back(*next);
        from = next->endNs;
    }
    return received;
}

}  // namespace trelsim
