#include "sim/socket_path.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace trelsim {

namespace {

sockaddr_un AddressOf(const std::string &path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) throw std::system_error(ENAMETOOLONG, std::generic_category(), path);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Whether a server accepts connections on the socket at `address`.
bool Answers(const sockaddr_un &address) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool answered = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 ||
                          (errno != ECONNREFUSED && errno != ENOENT);
    ::close(probe);
    return answered;
}

// A socket file left by a server that is gone is removed; one where a server
// answers is refused. Anything else stays, and bind() reports it.
void ClearStaleSocket(const std::string &path, const sockaddr_un &address) {
    struct stat existing;
    if (::lstat(path.c_str(), &existing) != 0 || !S_ISSOCK(existing.st_mode)) return;
    if (Answers(address))
        throw std::system_error(EADDRINUSE, std::generic_category(), path + ": another server answers there");
    ::unlink(path.c_str());
}

}  // namespace

int SocketPath::bind(const std::string &path) {
    const sockaddr_un address = AddressOf(path);
    ClearStaleSocket(path, address);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    // The socket file is made owner-only whatever the caller's umask; the
    // mask is the only way to set its mode at creation.
    const mode_t mask = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    const int bindError = errno;
    ::umask(mask);
    struct stat made;
    if (!bound || ::lstat(path.c_str(), &made) != 0 || ::listen(fd, 4) != 0) {
        const int error = bound ? errno : bindError;
        if (bound) ::unlink(path.c_str());
        ::close(fd);
        throw std::system_error(error, std::generic_category(), path);
    }
    path_ = path;
    device_ = made.st_dev;
    inode_ = made.st_ino;
    bound_ = true;
    return fd;
}

void SocketPath::remove() {
    if (!bound_) return;
    bound_ = false;
    struct stat now;
    if (::lstat(path_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_) ::unlink(path_.c_str());
}

}  // namespace trelsim
