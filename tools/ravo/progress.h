// Progress of the operations that take long at line pace, on standard error:
// drawn over one line when it is a terminal, from about a second after the
// operation began, and cleared when it ends; nothing when it is not a
// terminal, or with --quiet. --progress draws it from the start, as lines
// where standard error is no terminal. The client reports its steps to
// DrawnProgress, which draws the innermost one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client.h"

namespace ravo_tool {

enum class ProgressMode { Off, Terminal, Always };

// Chooses the mode for the whole run from the options and standard error.
void ConfigureProgress(bool quiet, bool always);

class Progress {
  public:
    // `what` names the operation; `total` counts `unit`s ("page"), or is
    // negative when only the count done so far is known ("3 devices found");
    // with no unit only the time spent is shown (a single long call).
    Progress(std::string what, long total = -1, const char *unit = nullptr,
             std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void set(long done) { done_ = done; }

  private:
    void run();
    std::string line() const;
    void draw(const std::string &text, bool last);

    const std::string what_;
    const long total_;
    const char *const unit_;
    const std::chrono::steady_clock::time_point start_;
    std::atomic<long> done_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::string lastDrawn_;
    std::thread drawer_;
};

// The client's progress, drawn: each step a Progress of its own while it lasts.
class DrawnProgress : public ProgressObserver {
  public:
    void begin(const std::string &what, long total, const char *unit) override;
    void advance(long done) override;
    void end() override;

  private:
    struct Step {
        std::string what;
        long total;
        const char *unit;
        std::chrono::steady_clock::time_point start;
        long done = 0;
        std::unique_ptr<Progress> drawn;  // none while an inner step is drawn
    };
    void draw(Step &step);

    std::vector<Step> steps_;
};

}  // namespace ravo_tool
