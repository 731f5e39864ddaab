// `ravo mount` apart from its command line: the mount point checked (a
// directory that holds no mount yet, since a mount on top would hide the
// one below and the changes it has not written), the move to the
// background, and the bus filesystem served on a session until the unmount.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "bus_filesystem.h"

namespace ravo_mount {

struct MountRequest {
    std::string mountpoint;  // as given
    bool foreground = false;
    bool debug = false;  // every request traced; stays in the foreground
    MountSettings settings;
    std::vector<std::string> fuseOptions;  // for libfuse, after the mount's own defaults
};

// A mount refused before anything is mounted; `usage` when the argument is
// wrong (not a directory), not the state of the system.
class MountRefused : public std::runtime_error {
  public:
    MountRefused(const std::string &what, bool usage) : std::runtime_error(what), usage_(usage) {}
    bool usage() const { return usage_; }

  private:
    bool usage_;
};

class PreparedMount {
  public:
    // Checks the mount point (MountRefused) and, unless the request stays in
    // the foreground, moves to the background: the calling process then
    // leaves with exit status 0 once the filesystem is mounted, or with the
    // child's status and message when it fails; the child returns here.
    explicit PreparedMount(const MountRequest &request);

    // Serves the bus of the session, silently, until the filesystem is
    // unmounted or a signal ends it; logs and drops what was never written.
    // Throws std::runtime_error when it cannot mount.
    void serve(Session &session) const;

  private:
    MountRequest request_;
    std::string mountpoint_;  // resolved
    int readyPipe_ = -1;      // in the background: told once the mount is in place
};

}  // namespace ravo_mount
