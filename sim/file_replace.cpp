#include "sim/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace trelsim {

namespace {

[[noreturn]] void Fail(const std::string &path, const std::string &what, int error = 0) {
    throw std::runtime_error(path + ": " + what + (error ? std::string(": ") + std::strerror(error) : ""));
}

// The file a save replaces: the path itself, or the target of the caller's
// own symbolic link.
struct Target {
    std::string path;
    std::string directory;
    bool exists = false;
    struct stat status {};
};

std::string DirectoryOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

Target Resolve(const std::string &path) {
    Target target;
    target.path = path;
    if (::lstat(path.c_str(), &target.status) != 0) {
        if (errno != ENOENT) Fail(path, "cannot be looked at", errno);
        target.directory = DirectoryOf(path);
        return target;
    }
    if (S_ISLNK(target.status.st_mode)) {
        // Like the kernel's protected links: a link planted by another user
        // is not followed.
        if (target.status.st_uid != ::geteuid() && target.status.st_uid != 0)
            Fail(path, "a symbolic link of another user; not followed");
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) Fail(path, "a symbolic link that leads to no file", errno);
        target.path = resolved;
        if (::lstat(resolved, &target.status) != 0) Fail(target.path, "cannot be looked at", errno);
    }
    if (!S_ISREG(target.status.st_mode)) Fail(target.path, "not a regular file");
    target.exists = true;
    target.directory = DirectoryOf(target.path);
    return target;
}

// A new file beside the target, created exclusively under a fresh name, so
// that nothing already there (a stale file, a link, a FIFO) is ever opened.
int CreateBeside(const Target &target, std::string &name) {
    std::string base = target.path.substr(target.path.rfind('/') + 1);
    if (base.size() > 200) base.resize(200);
    name = (target.directory == "/" ? "" : target.directory) + "/." + base + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) Fail(target.path, "cannot create a file in " + target.directory, errno);
    return fd;
}

// The permissions a new file would get: 0666 less the umask.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The old file's group and mode, or a new file's mode.
void SetAccess(int fd, const Target &target) {
    if (!target.exists) {
        if (::fchmod(fd, NewFileMode()) != 0) Fail(target.path, "cannot set the mode", errno);
        return;
    }
    struct stat created;
    if (::fstat(fd, &created) != 0) Fail(target.path, "cannot be looked at", errno);
    // The group first: changing it clears set-id bits.
    if (created.st_gid != target.status.st_gid && ::fchown(fd, static_cast<uid_t>(-1), target.status.st_gid) != 0)
        Fail(target.path, "cannot keep the file's group", errno);
    if (::fchmod(fd, target.status.st_mode & 07777) != 0) Fail(target.path, "cannot keep the file's mode", errno);
}

void WriteAll(int fd, const std::string &contents, const std::string &path) {
    const char *data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t put = ::write(fd, data, left);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) Fail(path, "cannot be written", errno);
        data += put;
        left -= static_cast<std::size_t>(put);
    }
}

void SyncDirectory(const std::string &directory, const std::string &path) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail(path, "written, but its directory cannot be synced", errno);
    // Some file systems cannot sync a directory; the rename stands there anyway.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    if (!synced) Fail(path, "written, but its directory cannot be synced", error);
}

// Runs `step` on a new file beside the target; the file is removed when the
// step throws.
template <typename Step> void WithFileBeside(const Target &target, Step step) {
    std::string name;
    int fd = CreateBeside(target, name);
    try {
        step(fd, name);
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(name.c_str());
        throw;
    }
}

}  // namespace

void ReplaceFile(const std::string &path, const std::string &contents) {
    const Target target = Resolve(path);
    WithFileBeside(target, [&](int &fd, const std::string &name) {
        SetAccess(fd, target);
        WriteAll(fd, contents, target.path);
        if (::fsync(fd) != 0) Fail(target.path, "cannot be written", errno);
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0) Fail(target.path, "cannot be written", errno);
        if (::rename(name.c_str(), target.path.c_str()) != 0) Fail(target.path, "cannot be replaced", errno);
    });
    SyncDirectory(target.directory, target.path);
}

void CheckReplaceable(const std::string &path) {
    const Target target = Resolve(path);
    WithFileBeside(target, [](int &fd, const std::string &name) {
        ::close(fd);
        fd = -1;
        ::unlink(name.c_str());
    });
}

}  // namespace trelsim
