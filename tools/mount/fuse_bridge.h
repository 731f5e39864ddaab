// The kernel side of the mount: libfuse's multi-threaded loop calling the
// bus filesystem.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bus_filesystem.h"

namespace ravo_mount {

struct FuseSettings {
    std::string mountpoint;            // absolute
    std::vector<std::string> options;  // for -o, passed to libfuse
    bool debug = false;
};

// Mounts, calls ready() once the mount is in place, and serves until the
// filesystem is unmounted or SIGINT, SIGTERM or SIGHUP ends it; then
// unmounts. Throws std::runtime_error when it cannot mount.
void ServeMount(BusFilesystem &filesystem, const FuseSettings &settings, const std::function<void()> &ready);

}  // namespace ravo_mount
