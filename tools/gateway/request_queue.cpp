/*
 * Passes requests from the threads that push them to the thread that runs them, and times out
 * those that take too long. Push fills waiting_, Take moves the oldest into running_, and Finish
 * clears it before the next Take. Watch sleeps until the nearest deadline of all these requests,
 * and each change signals changed_ so that it works out that deadline anew.
 */
#include "request_queue.h"

#include <vector>

namespace ravo_gateway {

RequestQueue::RequestQueue(std::function<void(const PendingRequest &)> onTimeout, size_t capacity)
    : onTimeout_(std::move(onTimeout)), capacity_(capacity) {
    watcher_ = std::thread([this] { Watch(); });
}

RequestQueue::~RequestQueue() { Stop(); }

bool RequestQueue::Push(std::shared_ptr<PendingRequest> request) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_ || waiting_.size() >= capacity_) return false;
    waiting_.push_back(std::move(request));
    changed_.notify_all();
    return true;
}

std::shared_ptr<PendingRequest> RequestQueue::Take(Clock::time_point until) {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_) {
        // A request whose deadline passed while it waited has left the queue
        // with its timeout answer.
        if (!waiting_.empty()) {
            running_ = std::move(waiting_.front());
            waiting_.pop_front();
            changed_.notify_all();
            return running_;
        }
        // A request pushed just as the time ran out is still taken, since the loop ends only with
        // an empty queue.
        if (changed_.wait_until(hold, until) == std::cv_status::timeout && waiting_.empty()) break;
    }
    return nullptr;
}

void RequestQueue::Finish() {
    std::lock_guard<std::mutex> hold(lock_);
    running_.reset();
    changed_.notify_all();
}

void RequestQueue::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        changed_.notify_all();
    }
    // Joined without the lock, which Watch needs in order to leave. onTimeout must not call Stop,
    // as the watch thread would then join itself.
    if (watcher_.joinable()) watcher_.join();
}

void RequestQueue::Watch() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_) {
        std::optional<Clock::time_point> next;
        for (const auto &request : waiting_)
            if (!next || request->deadline() < *next) next = request->deadline();
        if (running_ && (!next || running_->deadline() < *next)) next = running_->deadline();
        if (next)
            changed_.wait_until(hold, *next);
        else
            changed_.wait(hold);
        if (stopping_) break;
        // ExpireOverdue takes the same non-recursive mutex. Changes made in between are not lost:
        // the loop reads stopping_ and the deadlines afresh.
        hold.unlock();
        ExpireOverdue(Clock::now());
        hold.lock();
    }
}

void RequestQueue::ExpireOverdue(Clock::time_point now) {
    std::vector<std::shared_ptr<PendingRequest>> overdue;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if ((*it)->deadline() <= now) {
                overdue.push_back(*it);
                it = waiting_.erase(it);
            } else {
                ++it;
            }
        }
        // The running request stays running: the bus is busy with it until
        // it returns, but its answer is the timeout.
        if (running_ && running_->deadline() <= now) {
            overdue.push_back(running_);
            running_.reset();
        }
    }
    // Called without the lock, so a slow onTimeout does not block Push or Take. Claim fails where
    // the result was answered first.
    for (const auto &request : overdue)
        if (request->Claim()) onTimeout_(*request);
}

}  // namespace ravo_gateway
