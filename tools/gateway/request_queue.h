// The requests waiting for the bus, in their order of arrival, and the one
// running on it. Each is answered exactly once: by the bus thread with its
// result, or, when its deadline passes first (waiting or running), by the
// queue's own watch thread with a timeout error; a result that comes after
// that is dropped. At most `capacity` requests wait; one more is refused.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "request.h"

namespace ravo_gateway {

constexpr size_t kMaxWaitingRequests = 100;

using Clock = std::chrono::steady_clock;

// Where an answer goes: the request's MQTT response topic, or the gateway's
// ROOT/response/<op>, with the request's correlation data when it had some.
struct ReplyAddress {
    std::string topic;
    std::optional<std::string> correlation;
};

class PendingRequest {
  public:
    PendingRequest(Request request, ReplyAddress reply, Clock::time_point deadline)
        : request_(std::move(request)), reply_(std::move(reply)), deadline_(deadline) {}

    const Request &request() const { return request_; }
    const ReplyAddress &reply() const { return reply_; }
    Clock::time_point deadline() const { return deadline_; }
    // True for the one caller that may answer.
    bool Claim() { return !answered_.exchange(true); }

  private:
    Request request_;
    ReplyAddress reply_;
    Clock::time_point deadline_;
    std::atomic<bool> answered_{false};
};

class RequestQueue {
  public:
    // onTimeout answers a request whose deadline passed; it runs on the
    // queue's watch thread, after the request was claimed for it.
    RequestQueue(std::function<void(const PendingRequest &)> onTimeout, size_t capacity = kMaxWaitingRequests);
    ~RequestQueue();
    RequestQueue(const RequestQueue &) = delete;
    RequestQueue &operator=(const RequestQueue &) = delete;

    // False when capacity requests wait already.
    bool Push(std::shared_ptr<PendingRequest> request);
    // The next request, made the running one; none when until came first or
    // the queue stopped. The caller answers it only if Claim() lets it.
    std::shared_ptr<PendingRequest> Take(Clock::time_point until);
    // The running request is done.
    void Finish();
    // Ends the watch thread and wakes Take; waiting requests stay unanswered.
    void Stop();

  private:
    void Watch();
    void ExpireOverdue(Clock::time_point now);

    std::function<void(const PendingRequest &)> onTimeout_;
    size_t capacity_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<PendingRequest>> waiting_;
    std::shared_ptr<PendingRequest> running_;
    bool stopping_ = false;
    std::thread watcher_;
};

}  // namespace ravo_gateway
