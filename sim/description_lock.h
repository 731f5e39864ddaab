// The advisory lock that a run holds on a bus description from reading it to
// writing it back (`ravo --virtual --save`, `trelsim --save`), so that runs
// at the same time change it one after the other instead of each saving
// over the others' changes.
//
// The lock is flock(2) on the description file itself. A save puts a new
// file in the old one's place, so a lock taken on a file that has been
// replaced meanwhile is let go and taken on the path's new file: the holder
// is always the one that locked the file the path names. Another process
// that honours the lock (any of these runs) waits for it; nothing else is
// kept out. A path that names no regular file is not locked (there is no
// description to protect, and reading it fails on its own).
#pragma once

#include <functional>
#include <string>

#include "sim/bus_description.h"

namespace trelsim {

// Raised when the lock is not to be waited for, or the wait was given up.
class DescriptionInUse : public DescriptionError {
  public:
    using DescriptionError::DescriptionError;
};

struct LockWaiting {
    bool wait = true;  // false: fail at once when another process holds it
    // Told once, after a second of waiting, who holds the lock.
    std::function<void(const std::string &)> told;
    // Asked between tries; true ends the wait with DescriptionInUse.
    std::function<bool()> givenUp;
};

class DescriptionLock {
  public:
    DescriptionLock() = default;
    // Takes the lock on the file at `path` (its target, when it is a link),
    // waiting for it as `waiting` says. DescriptionInUse says "PATH: the bus
    // description is in use by process N".
    DescriptionLock(const std::string &path, const LockWaiting &waiting);
    ~DescriptionLock() { release(); }
    DescriptionLock(DescriptionLock &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    DescriptionLock &operator=(DescriptionLock &&other) noexcept;
    DescriptionLock(const DescriptionLock &) = delete;
    DescriptionLock &operator=(const DescriptionLock &) = delete;

    bool held() const { return fd_ >= 0; }
    void release();

  private:
    int fd_ = -1;
};

// "process N" for the process holding the lock on the file at `path`, or
// "another process" when that cannot be found out.
std::string DescriptionLockHolder(const std::string &path);

}  // namespace trelsim
