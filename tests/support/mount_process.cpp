/*
 * Runs a mounting command as a child process and counts it as ready once its mount point lies on
 * another filesystem than the directory above it. The child's id ties the steps together: start
 * sets it, and it goes back to -1 once the child has been reaped, after which end and waitForExit
 * return at once. Both waits poll against a steady-clock deadline, 20 seconds for the mount and 30
 * for the exit.
 */
#include "tests/support/mount_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/run_tool.h"

namespace mounttest {

namespace {

constexpr auto kMountWait = std::chrono::seconds(20);
constexpr auto kExitWait = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(10);

// A true result has also reaped the child, so its id must not be waited for or signalled again.
// While the child runs, waitpid returns 0 and the answer is false.
bool Exited(pid_t child, int *status) {
    pid_t done;
    do {
        done = waitpid(child, status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    return done == child;
}

}  // namespace

bool OnPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::stringstream directories(path ? path : "");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        if (access((directory + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::string MissingForMounts() {
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse cannot be opened";
    if (!OnPath("fusermount3")) return "fusermount3 is not on PATH";
    return "";
}

bool IsMountpoint(const std::string &path) {
    struct stat inside {}, outside {};
    if (stat(path.c_str(), &inside) != 0) return false;
    if (stat((path + "/..").c_str(), &outside) != 0) return false;
    return inside.st_dev != outside.st_dev;
}

// The lazy unmount detaches the mount even while files on it are open. waitForExit then turns to
// SIGKILL if SIGTERM does not end the child within its deadline.
void MountProcess::end() {
    if (child_ <= 0) return;
    if (IsMountpoint(mountpoint_)) RunProgram({"fusermount3", "-uz", mountpoint_});
    ::kill(child_, SIGTERM);
    waitForExit();
}

bool MountProcess::start(const std::vector<std::string> &args, const std::string &mountpoint,
                         const std::string &logPath) {
    mountpoint_ = mountpoint;
    std::vector<char *> argv;
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    child_ = fork();
    if (child_ == 0) {
        int output = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + kMountWait;
    int status = 0;
    while (!IsMountpoint(mountpoint_)) {
        if (Exited(child_, &status)) {
            child_ = -1;
            return false;
        }
        // The child has not been reaped here, so child_ stays set and end can still stop it.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

int MountProcess::unmount() {
    RunProgram({"fusermount3", "-u", mountpoint_});
    return waitForExit();
}

int MountProcess::waitForExit() {
    if (child_ <= 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + kExitWait;
    int status = 0;
    bool ended = true;
    while (!Exited(child_, &status)) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child_, SIGKILL);
            waitpid(child_, &status, 0);
            ended = false;
            break;
        }
        std::this_thread::sleep_for(kPoll);
    }
    child_ = -1;
    // A child that a signal ended gives -1, like one that outlasted the deadline.
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace mounttest
