// `ravo mount` in the foreground as a child process, for the tests and the
// benchmarks: started, waited for until the mount is there, unmounted.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace mounttest {

// Empty where mounts can be made; else what is missing.
std::string MissingForMounts();

bool IsMountpoint(const std::string &path);

// Whether the program is found on PATH.
bool OnPath(const std::string &program);

class MountProcess {
  public:
    MountProcess() = default;
    ~MountProcess() { end(); }
    MountProcess(const MountProcess &) = delete;
    MountProcess &operator=(const MountProcess &) = delete;

    // Runs the tool with args (they name the mount point and -f), its output
    // appended to logPath; true once mountpoint is mounted, false when the
    // tool ended first or the mount did not appear in time.
    bool start(const std::vector<std::string> &args, const std::string &mountpoint, const std::string &logPath);
    // fusermount3 -u, then the tool's exit status (-1 when it did not end).
    int unmount();
    // The tool's exit status once it has ended (-1 when it did not end in time).
    int waitForExit();
    pid_t pid() const { return child_; }
    // Unmounts lazily and ends the tool, whatever state it is in.
    void end();

  private:
    std::string mountpoint_;
    pid_t child_ = -1;
};

}  // namespace mounttest
