#include "sim/description_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace trelsim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRetryInterval = std::chrono::milliseconds(10);
constexpr auto kTellAfter = std::chrono::seconds(1);

// The file at `path` opened for locking, or -1 when it names no regular file.
// Opened without blocking, so that a FIFO planted there cannot hold us up.
int OpenDescription(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the path still names the file open at `fd`: a save may have put a
// new one in its place since it was opened.
bool StillAtPath(int fd, const std::string &path) {
    struct stat open, named;
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// A line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 4242 fe:00:1234 0 EOF";
// a waiter's line has "->" after the number.
bool HolderOnLine(const std::string &line, const std::string &file, std::string &pid) {
    std::istringstream words(line);
    std::string number, kind, mode, access, holder, where;
    words >> number >> kind;
    if (kind == "->") return false;
    words >> mode >> access >> holder >> where;
    if (kind != "FLOCK" || where != file) return false;
    pid = holder;
    return true;
}

std::string InUse(const std::string &path) {
    return path + ": the bus description is in use by " + DescriptionLockHolder(path);
}

}  // namespace

std::string DescriptionLockHolder(const std::string &path) {
    struct stat named;
    if (::stat(path.c_str(), &named) != 0) return "another process";
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", ::major(named.st_dev), ::minor(named.st_dev),
                  static_cast<unsigned long long>(named.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line, pid;
    while (std::getline(locks, line))
        if (HolderOnLine(line, file, pid)) return "process " + pid;
    return "another process";
}

DescriptionLock::DescriptionLock(const std::string &path, const LockWaiting &waiting) {
    const Clock::time_point start = Clock::now();
    bool told = false;
    for (;;) {
        const int fd = OpenDescription(path);
        if (fd < 0) return;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (StillAtPath(fd, path)) {
                fd_ = fd;
                return;
            }
            ::close(fd);  // replaced while we waited: the new file is the one to lock
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (error == EINTR) continue;
        if (error != EWOULDBLOCK) throw DescriptionError(path + ": cannot be locked: " + std::strerror(error));
        if (!waiting.wait) throw DescriptionInUse(InUse(path));
        if (!told && Clock::now() - start >= kTellAfter) {
            told = true;
            if (waiting.told) waiting.told(InUse(path) + "; waiting until it is free");
        }
        if (waiting.givenUp && waiting.givenUp()) throw DescriptionInUse(InUse(path) + "; stopped waiting for it");
        std::this_thread::sleep_for(kRetryInterval);
    }
}

DescriptionLock &DescriptionLock::operator=(DescriptionLock &&other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// Closing the file lets the lock go.
void DescriptionLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace trelsim
