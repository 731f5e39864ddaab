#include "sim/client_queues.h"

#include <algorithm>
#include <cstring>

namespace trelsim {

void ByteQueue::append(const uint8_t *bytes, std::size_t count) { bytes_.insert(bytes_.end(), bytes, bytes + count); }

// The consumed front is dropped once it is at least as long as what is left:
// each move of `left` bytes follows at least as many consumed ones, so all
// bytes moved never outnumber the bytes consumed.
void ByteQueue::consume(std::size_t count) {
    start_ += std::min(count, size());
    if (start_ == bytes_.size()) {
        clear();
        return;
    }
    if (start_ < size()) return;
    const std::size_t left = size();
    std::memmove(bytes_.data(), bytes_.data() + start_, left);
    bytes_.resize(left);
    start_ = 0;
    moved_ += left;
}

void ByteQueue::clear() {
    bytes_.clear();
    start_ = 0;
}

std::size_t EchoQueue::ready(Clock::time_point now) const {
    while (knownReady_ < echoes_.size() && echoes_[knownReady_].ready <= now) ++knownReady_;
    return knownReady_;
}

std::optional<EchoQueue::Clock::time_point> EchoQueue::nextReadyAt(Clock::time_point now) const {
    const std::size_t readable = ready(now);
    if (readable == echoes_.size()) return std::nullopt;
    return echoes_[readable].ready;
}

std::size_t EchoQueue::take(uint8_t *out, std::size_t count, Clock::time_point now) {
    const std::size_t taken = std::min(count, ready(now));
    for (std::size_t i = 0; i < taken; ++i) {
        out[i] = echoes_.front().value;
        echoes_.pop_front();
    }
    knownReady_ -= taken;
    return taken;
}

void EchoQueue::clear() {
    echoes_.clear();
    knownReady_ = 0;
}

}  // namespace trelsim
