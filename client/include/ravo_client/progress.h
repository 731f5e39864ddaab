// How the client tells a front end about the long operations it runs at
// line pace: a search, a listing that reads every file, pages of memory,
// a write, a format, a program job. The tool draws it; the mount and the
// Python package leave the default, which shows nothing.
//
// Callers rely on:
// - Every begin() is followed by one end(), also when the operation fails;
//   steps may nest (a listing's file reads within the listing).
// - `done` counts the units of `total` that are done. A step that is one
//   call of the library (a file written or read whole, a format, a program
//   job) has no unit: the library tells nothing until the call returns, so
//   its text says how much it moves ("writing 7084 bytes to /BIG.1").
#pragma once

#include <string>

namespace ravo_client {

class ProgressObserver {
  public:
    virtual ~ProgressObserver() = default;
    // `total` counts `unit`s ("byte", "page", "file"), or is negative when
    // only the count done so far is known ("3 devices found").
    virtual void begin(const std::string &what, long total, const char *unit) = 0;
    virtual void advance(long done) = 0;
    virtual void end() = 0;
};

// Shows nothing.
ProgressObserver &SilentProgress();

// One step of progress for the length of a scope.
class ProgressStep {
  public:
    ProgressStep(ProgressObserver &observer, const std::string &what, long total = -1, const char *unit = nullptr)
        : observer_(observer) {
        observer_.begin(what, total, unit);
    }
    ~ProgressStep() { observer_.end(); }
    ProgressStep(const ProgressStep &) = delete;
    ProgressStep &operator=(const ProgressStep &) = delete;

    void advance(long done) { observer_.advance(done); }

  private:
    ProgressObserver &observer_;
};

}  // namespace ravo_client
