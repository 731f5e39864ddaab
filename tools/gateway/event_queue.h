// The events waiting for the broker: at most `capacity`, the oldest dropped
// to make room for a new one, and the drops counted. Not locked: its owner
// guards it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace ravo_gateway {

constexpr size_t kEventQueueCapacity = 1000;

class EventQueue {
  public:
    explicit EventQueue(size_t capacity = kEventQueueCapacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    void Push(std::string payload) {
        if (waiting_.size() == capacity_) {
            waiting_.pop_front();
            ++dropped_;
        }
        waiting_.push_back(std::move(payload));
    }
    bool empty() const { return waiting_.empty(); }
    size_t size() const { return waiting_.size(); }
    // Only when not empty.
    const std::string &front() const { return waiting_.front(); }
    void pop() { waiting_.pop_front(); }
    // Events dropped since the queue was made.
    uint64_t dropped() const { return dropped_; }

  private:
    size_t capacity_;
    std::deque<std::string> waiting_;
    uint64_t dropped_ = 0;
};

}  // namespace ravo_gateway
