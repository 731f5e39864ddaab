#include "progress.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "output.h"

namespace ravo_tool {

namespace {

ProgressMode gMode = ProgressMode::Off;
bool gTerminal = false;

constexpr auto kFirstDraw = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(200);

}  // namespace

void ConfigureProgress(bool quiet, bool always) {
    gTerminal = ::isatty(STDERR_FILENO) == 1;
    // Quiet wins over always.
    gMode = quiet ? ProgressMode::Off : always ? ProgressMode::Always : gTerminal ? ProgressMode::Terminal
                                                                                  : ProgressMode::Off;
}

Progress::Progress(std::string what, long total, const char *unit, std::chrono::steady_clock::time_point start)
    : what_(std::move(what)), total_(total), unit_(unit), start_(start) {
    if (gMode != ProgressMode::Off) drawer_ = std::thread([this] { run(); });
}

Progress::~Progress() {
    if (!drawer_.joinable()) return;
    {
        // Set under the mutex so that the signal cannot fall between the thread's check and its
        // sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    wake_.notify_all();
    drawer_.join();
}

void Progress::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto firstDraw = start_ + (gMode == ProgressMode::Always ? std::chrono::seconds(0) : kFirstDraw);
    // An operation that ends before the first draw is due shows nothing.
    if (wake_.wait_until(lock, firstDraw, [this] { return finished_; })) return;
    while (!wake_.wait_for(lock, kRedraw, [this] { return finished_; })) draw(line(), false);
    draw(line(), true);
}

std::string Progress::line() const {
    const long done = done_;
    const long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_).count();
    std::string text = what_ + ": ";
    // Gives "reading: 3 of 12 pages, 5 s" with a known total.
    if (unit_ != nullptr && total_ >= 0) {
        text += std::to_string(done) + " of " + CountText(total_, unit_) + ", ";
    } else if (unit_ != nullptr) {
        text += CountText(done, unit_) + " found, ";
    }
    return text + std::to_string(seconds) + " s";
}

// On a terminal the line is drawn over itself and erased at the end; written
// elsewhere, each new state is a line of its own.
void Progress::draw(const std::string &text, bool last) {
    if (gTerminal) {
        // Returns to the first column and erases to the end of the line.
        std::fputs("\r\033[K", stderr);
        if (!last) std::fputs(text.c_str(), stderr);
    } else if (text != lastDrawn_) {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::fflush(stderr);
    lastDrawn_ = text;
}

void DrawnProgress::draw(Step &step) {
    step.drawn = std::make_unique<Progress>(step.what, step.total, step.unit, step.start);
    step.drawn->set(step.done);
}

// An outer step pauses while an inner one is drawn, and goes on with its
// time and count when the inner one ends.
void DrawnProgress::begin(const std::string &what, long total, const char *unit) {
    if (!steps_.empty()) steps_.back().drawn.reset();
    steps_.push_back({what, total, unit, std::chrono::steady_clock::now(), 0, nullptr});
    draw(steps_.back());
}

void DrawnProgress::advance(long done) {
    if (steps_.empty()) return;
    steps_.back().done = done;
    if (steps_.back().drawn) steps_.back().drawn->set(done);
}

void DrawnProgress::end() {
    if (steps_.empty()) return;
    steps_.pop_back();
    if (!steps_.empty()) draw(steps_.back());
}

}  // namespace ravo_tool
