#include "mount_run.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fuse_bridge.h"
#include "mount_log.h"

namespace ravo_mount {

namespace {

// A mount point field of /proc/self/mountinfo, its octal escapes (\040 for
// a space) undone.
std::string UnescapedMountPath(const std::string &field) {
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
            path += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

// Whether something is mounted on the directory.
bool HoldsMount(const std::string &directory) {
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        if (fields >> id >> parent >> device >> root >> mountPoint && UnescapedMountPath(mountPoint) == directory) {
            return true;
        }
    }
    return false;
}

std::string MountpointPath(const std::string &argument) {
    char resolved[PATH_MAX];
    struct stat status {};
    if (realpath(argument.c_str(), resolved) == nullptr || stat(resolved, &status) != 0 || !S_ISDIR(status.st_mode)) {
        throw MountRefused("mount point '" + argument + "' is not a directory", true);
    }
    if (HoldsMount(resolved)) {
        throw MountRefused(std::string("mount point ") + resolved + " already holds a mount; unmount it first (fusermount3 -u " +
                               resolved + ")",
                           false);
    }
    return resolved;
}

// The parent waits until the child has mounted (exit status 0) or has failed
// (its exit status, its message already on standard error), then leaves.
// The child returns with the write end of the pipe that reports readiness.
int Detach() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("cannot make a pipe");
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot start the mount in the background");
    if (child > 0) {
        close(pipeEnds[1]);
        char ready = 0;
        ssize_t got;
        do {
            got = read(pipeEnds[0], &ready, 1);
        } while (got < 0 && errno == EINTR);
        if (got == 1) _exit(0);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    close(pipeEnds[0]);
    setsid();  // no longer in the terminal's process group
    return pipeEnds[1];
}

void ReportReady(int readyPipe) {
    if (readyPipe < 0) return;
    LogToSystemLog();
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO) close(null);
    }
    char ready = 1;
    ssize_t written = write(readyPipe, &ready, 1);
    (void)written;  // a parent that is gone needs no answer
    close(readyPipe);
}

}  // namespace

PreparedMount::PreparedMount(const MountRequest &request)
    : request_(request), mountpoint_(MountpointPath(request.mountpoint)) {
    if (!request.foreground && !request.debug) readyPipe_ = Detach();
}

void PreparedMount::serve(Session &session) const {
    FuseSettings fuse;
    fuse.mountpoint = mountpoint_;
    fuse.debug = request_.debug;
    fuse.options = {"fsname=ravo", "subtype=ravo", "default_permissions"};
    fuse.options.insert(fuse.options.end(), request_.fuseOptions.begin(), request_.fuseOptions.end());
    // The mount serves for as long as it lives: progress would only clutter
    // its terminal.
    session.setProgress(SilentProgress());
    BusFilesystem filesystem(session, request_.settings);
    const int readyPipe = readyPipe_;
    ServeMount(filesystem, fuse, [readyPipe] { ReportReady(readyPipe); });
    filesystem.unmounting();
}

}  // namespace ravo_mount
