// mount: the bus as a filesystem. In the background (the default) the
// command returns once the filesystem is mounted, or fails with the reason;
// with -f it stays in the foreground. The session and the virtual bus are
// the tool's own, held for the life of the mount.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bus_filesystem.h"
#include "commands.h"
#include "errors.h"
#include "fuse_bridge.h"
#include "mount_log.h"
#include "mount_names.h"
#include "progress.h"

namespace ravo_tool {

namespace {

constexpr char kRescanOption[] = "rescan=";
constexpr double kLongestRescan = 3600;
constexpr char kTemporaryOption[] = "temporary=";
constexpr unsigned long long kMostTemporaryBytes = 1ull << 30;

struct MountArgs {
    std::string mountpoint;
    bool foreground = false;
    bool debug = false;
    std::vector<std::string> options;
};

std::chrono::milliseconds ParseRescan(const std::string &text) {
    char *end = nullptr;
    errno = 0;
    double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || errno != 0 || *end != '\0' || !(seconds >= 0 && seconds <= kLongestRescan)) {
        throw UsageError("rescan=" + text + " is not a number of seconds from 0 to 3600");
    }
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// BYTES, or a number with K or M (1024 and 1048576 bytes).
std::size_t ParseTemporaryBytes(const std::string &text) {
    const std::string refusal = "temporary=" + text + " is not a number of bytes (with K or M) up to 1024M";
    char *end = nullptr;
    errno = 0;
    unsigned long long bytes = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || errno != 0) throw UsageError(refusal);
    const std::string unit = end;
    unsigned long long scale = unit.empty() ? 1 : unit == "K" ? 1ull << 10 : unit == "M" ? 1ull << 20 : 0;
    if (scale == 0 || bytes > kMostTemporaryBytes / scale) throw UsageError(refusal);
    return static_cast<std::size_t>(bytes * scale);
}

// Takes the mount's own options out of the -o list; the rest go to libfuse,
// after the defaults.
std::vector<std::string> FuseOptions(const std::vector<std::string> &lists, MountSettings *settings) {
    std::vector<std::string> options = {"fsname=ravo", "subtype=ravo", "default_permissions"};
    for (const std::string &list : lists) {
        for (const std::string &option : SplitText(list, ',')) {
            if (option.rfind(kRescanOption, 0) == 0) {
                settings->rescanInterval = ParseRescan(option.substr(sizeof kRescanOption - 1));
            } else if (option.rfind(kTemporaryOption, 0) == 0) {
                settings->temporaryBytes = ParseTemporaryBytes(option.substr(sizeof kTemporaryOption - 1));
            } else {
                options.push_back(option);
            }
        }
    }
    return options;
}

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

// Whether something is mounted on the directory: a mount on top of it would
// hide that mount, and with it the changes it has not written yet.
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
        throw UsageError("mount point '" + argument + "' is not a directory");
    }
    if (HoldsMount(resolved)) {
        throw std::runtime_error(std::string("mount point ") + resolved + " already holds a mount; unmount it first (fusermount3 -u " +
                                 resolved + ")");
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

Runner PrepareMount(const MountArgs &args) {
    FuseSettings fuse;
    fuse.mountpoint = MountpointPath(args.mountpoint);
    fuse.debug = args.debug;
    MountSettings settings;
    settings.owner = getuid();
    settings.group = getgid();
    fuse.options = FuseOptions(args.options, &settings);
    int readyPipe = args.foreground || args.debug ? -1 : Detach();
    return [fuse, settings, readyPipe](Context &context) {
        // The mount serves for as long as it lives: progress lines would only
        // clutter its terminal.
        ConfigureProgress(true, false);
        BusFilesystem filesystem(*context.session, settings);
        ServeMount(filesystem, fuse, [readyPipe] { ReportReady(readyPipe); });
        filesystem.unmounting();
    };
}

}  // namespace

void AddMountCommand(CLI::App &app, const GlobalOptions &, std::vector<Command> &commands) {
    auto args = std::make_shared<MountArgs>();
    CLI::App *mount = app.add_subcommand("mount", "Mount the bus as a filesystem (unmount with fusermount3 -u)");
    mount->add_option("MOUNTPOINT", args->mountpoint, "Directory to mount on")->required();
    mount->add_flag("-f,--foreground", args->foreground, "Stay in the foreground");
    mount->add_flag("-d,--debug", args->debug, "Print every request (stays in the foreground)");
    mount->add_option("-o", args->options,
                      "Mount options, comma-separated: rescan=SECONDS (how often the bus may be searched, default "
                      "2), temporary=BYTES (what files under names the devices cannot hold may take together, "
                      "default 1M) and those of libfuse and mount(8)");
    commands.push_back({mount, true, [args] { return PrepareMount(*args); }});
}

}  // namespace ravo_tool
