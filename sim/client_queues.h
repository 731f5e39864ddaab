// What the server holds for the client it serves: the requests received but
// not yet handled, the answers not yet taken and the echo characters not yet
// read. Each is bounded, so that a client that sends without reading costs
// the server no more than these bounds; past one the client is dropped.
// Bytes go in at the back and out at the front in time linear in what
// passes through.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace trelsim {

// Requests a client may queue while the server waits on its read: many
// times what the serial driver ever sends ahead (eight writes of 4 KiB).
constexpr std::size_t kMaxQueuedInput = 256 * 1024;
// Answers a client may leave untaken.
constexpr std::size_t kMaxUntakenAnswers = 64 * 1024;
// Echo characters a client may leave unread: eight times the longest block
// the serial driver writes before it reads.
constexpr std::size_t kMaxUnreadEchoes = 64 * 1024;

// A byte queue: appended at the back, consumed from the front.
class ByteQueue {
  public:
    void append(const uint8_t *bytes, std::size_t count);
    const uint8_t *data() const { return bytes_.data() + start_; }
    std::size_t size() const { return bytes_.size() - start_; }
    bool empty() const { return size() == 0; }
    // Drops `count` bytes from the front (at most what it holds).
    void consume(std::size_t count);
    void clear();
    // Bytes moved to keep the queue compact, for the proof that consuming
    // costs no more than what passes through.
    uint64_t bytesMoved() const { return moved_; }

  private:
    std::vector<uint8_t> bytes_;
    std::size_t start_ = 0;
    uint64_t moved_ = 0;
};

// Echo characters in the order they reach the client, each with the time
// from which the client may read it.
class EchoQueue {
  public:
    using Clock = std::chrono::steady_clock;

    void push(uint8_t value, Clock::time_point ready) { echoes_.push_back(Echo{value, ready}); }
    std::size_t size() const { return echoes_.size(); }
    // Echoes readable now: a prefix, since they arrive in order.
    std::size_t ready(Clock::time_point now) const;
    // When the first echo not yet readable becomes readable.
    std::optional<Clock::time_point> nextReadyAt(Clock::time_point now) const;
    // Moves up to `count` readable echoes to `out`; returns how many.
    std::size_t take(uint8_t *out, std::size_t count, Clock::time_point now);
    void clear();

  private:
    struct Echo {
        uint8_t value;
        Clock::time_point ready;
    };
    std::deque<Echo> echoes_;
    mutable std::size_t knownReady_ = 0;  // leading echoes seen readable: they stay so
};

}  // namespace trelsim
