// mount: the bus as a filesystem. The command line is read here; checking
// the mount point, the move to the background and the filesystem itself are
// the mount's (tools/mount). In the background (the default) the command
// returns once the filesystem is mounted, or fails with the reason; with -f
// it stays in the foreground. The session and the virtual bus are the
// tool's own, held for the life of the mount.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "commands.h"
#include "errors.h"
#include "mount_names.h"
#include "mount_run.h"

namespace ravo_tool {

namespace {

using ravo_mount::MountRequest;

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

// Takes the mount's own options out of the -o lists; the rest go to libfuse.
MountRequest Request(const MountArgs &args) {
    MountRequest request;
    request.mountpoint = args.mountpoint;
    request.foreground = args.foreground;
    request.debug = args.debug;
    request.settings.owner = getuid();
    request.settings.group = getgid();
    for (const std::string &list : args.options) {
        for (const std::string &option : ravo_mount::SplitText(list, ',')) {
            if (option.rfind(kRescanOption, 0) == 0) {
                request.settings.rescanInterval = ParseRescan(option.substr(sizeof kRescanOption - 1));
            } else if (option.rfind(kTemporaryOption, 0) == 0) {
                request.settings.temporaryBytes = ParseTemporaryBytes(option.substr(sizeof kTemporaryOption - 1));
            } else {
                request.fuseOptions.push_back(option);
            }
        }
    }
    return request;
}

Runner PrepareMount(const MountArgs &args) {
    const MountRequest request = Request(args);
    std::shared_ptr<ravo_mount::PreparedMount> mount;
    try {
        mount = std::make_shared<ravo_mount::PreparedMount>(request);
    } catch (const ravo_mount::MountRefused &refused) {
        if (refused.usage()) throw UsageError(refused.what());
        throw;
    }
    return [mount](Context &context) { mount->serve(*context.session); };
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
