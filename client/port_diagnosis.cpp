#include "ravo_client/port_diagnosis.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "ravo_client/result_texts.h"

namespace ravo_client {

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string GroupName(gid_t group) {
    const struct group *entry = ::getgrgid(group);
    return entry != nullptr ? entry->gr_name : std::to_string(group);
}

std::string UserName(uid_t user) {
    const struct passwd *entry = ::getpwuid(user);
    return entry != nullptr ? entry->pw_name : std::to_string(user);
}

// The group to join where its members may read and write the port.
std::string PermissionCause(const std::string &path, const struct stat &info) {
    const bool groupMayUse = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) && info.st_gid != 0;
    if (!groupMayUse) return CauseText(Cause::PermissionDeniedOwner, {{"path", path}, {"owner", UserName(info.st_uid)}});
    return CauseText(Cause::PermissionDenied, {{"path", path}, {"group", GroupName(info.st_gid)}});
}

std::string OtherCause(const std::string &path, const std::string &reason) {
    return CauseText(Cause::PortNotOpened, {{"path", path}, {"reason", reason}});
}

std::string OtherCause(const std::string &path, int error) { return OtherCause(path, std::strerror(error)); }

// The port could be opened when the tool looked again.
std::string PassingCause(const std::string &path) {
    return OtherCause(path, "it opened when tried again, so try the command again");
}

// The first other process with the character device `device` open, as
// "pid" and its program name; empty when none can be seen.
std::pair<std::string, std::string> HolderOf(dev_t device) {
    DIR *processes = ::opendir("/proc");
    if (processes == nullptr) return {};
    const std::string self = std::to_string(::getpid());
    std::pair<std::string, std::string> holder;
    while (const dirent *process = ::readdir(processes)) {
        const std::string pid = process->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
        const std::string fdDirectory = "/proc/" + pid + "/fd";
        DIR *fds = ::opendir(fdDirectory.c_str());
        if (fds == nullptr) continue;
        bool holds = false;
        while (const dirent *fd = ::readdir(fds)) {
            struct stat target {};
            if (fd->d_name[0] == '.' || ::stat((fdDirectory + "/" + fd->d_name).c_str(), &target) != 0) continue;
            holds = S_ISCHR(target.st_mode) && target.st_rdev == device;
            if (holds) break;
        }
        ::closedir(fds);
        if (!holds) continue;
        std::string program;
        std::getline(std::ifstream("/proc/" + pid + "/comm"), program);
        holder = {pid, program};
        break;
    }
    ::closedir(processes);
    return holder;
}

std::string BusyCause(const std::string &path, const struct stat &info) {
    const auto [pid, program] = HolderOf(info.st_rdev);
    if (pid.empty()) return CauseText(Cause::PortBusy, {{"path", path}});
    return CauseText(Cause::PortBusyHolder, {{"path", path}, {"pid", pid}, {"program", program}});
}

// Opens the device as the serial layer does and takes its lock for a moment.
std::string DeviceCause(const std::string &path, const struct stat &info) {
    Descriptor port(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (port.get() < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM) return PermissionCause(path, info);
        if (error == EBUSY) return BusyCause(path, info);
        return OtherCause(path, error);
    }
    if (!::isatty(port.get())) return CauseText(Cause::NotATty, {{"path", path}});
    if (::flock(port.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        return error == EWOULDBLOCK ? BusyCause(path, info) : OtherCause(path, error);
    }
    ::flock(port.get(), LOCK_UN);
    return PassingCause(path);
}

// How long a virtual bus that serves another client takes at most to turn
// a newcomer away.
constexpr int kRefusalWaitMs = 1500;

// A virtual bus that serves another client answers a newcomer with a
// refusal and hangs up; a free one takes the newcomer as its client and
// says nothing until it is asked. True for the first.
bool TurnedAway(int fd) {
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, kRefusalWaitMs) != 1) return false;
        uint8_t answer[64];
        const ssize_t got = ::recv(fd, answer, sizeof answer, 0);
        if (got == 0) return true;
        if (got < 0) return errno == ECONNRESET;
    }
}

// Connects to the socket as a client of the virtual bus would, to learn
// whether the bus serves another one.
std::string SocketCause(const std::string &path, const struct stat &info) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return OtherCause(path, ENAMETOOLONG);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Descriptor client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (client.get() < 0) return OtherCause(path, errno);
    if (::connect(client.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM) return PermissionCause(path, info);
        if (error == ECONNREFUSED) return CauseText(Cause::NoVirtualBus, {{"path", path}});
        return OtherCause(path, error);
    }
    if (TurnedAway(client.get())) return CauseText(Cause::VirtualBusBusy, {{"path", path}});
    return PassingCause(path);
}

}  // namespace

std::string PortPath(int port) {
    const std::string variable = "RAVO_COM" + std::to_string(port);
    const char *configured = std::getenv(variable.c_str());
    if (configured != nullptr && configured[0] != '\0') return configured;
    return port >= 1 ? "/dev/ttyS" + std::to_string(port - 1) : std::string();
}

std::string PortOpenCause(int port) {
    const std::string path = PortPath(port);
    if (path.empty()) return CauseText(Cause::NoPortPath, {{"port", std::to_string(port)}});
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return CauseText(Cause::NoSuchFile, {{"path", path}, {"port", std::to_string(port)}});
        }
        return OtherCause(path, error);
    }
    if (S_ISSOCK(info.st_mode)) return SocketCause(path, info);
    if (S_ISCHR(info.st_mode)) return DeviceCause(path, info);
    return CauseText(Cause::NotTtyOrSocket, {{"path", path}});
}

std::string NoAdapterCause(int port, const std::string &name) {
    const std::string path = PortPath(port);
    const std::string shown = !name.empty() ? name : !path.empty() ? path : "port " + std::to_string(port);
    return CauseText(Cause::NoAdapter, {{"path", shown}});
}

}  // namespace ravo_client
