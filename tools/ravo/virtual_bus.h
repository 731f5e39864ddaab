// The virtual bus that --virtual runs inside the tool: a bus description
// served on a temporary socket for the length of one command, and with
// --control its control socket (sim/bus_control.h) beside it.
#pragma once

#include <memory>
#include <string>

#include "sim/description_lock.h"

namespace ravo_tool {

class VirtualBus {
  public:
    enum class Lock { None, Wait, NoWait };
    // Loads the description (UsageError when it is unreadable or malformed)
    // and serves it on a socket in a fresh temporary directory, which an
    // interrupt or termination signal removes too. With a lock (for a run
    // that saves) the description is locked first, as sim/description_lock.h
    // says, until the bus is destroyed; trelsim::DescriptionInUse when
    // another run holds it and `lock` is NoWait. With a control path the
    // bus also takes the requests of a control socket there (attach,
    // detach, alarm, devices; a save is refused, as the command saves at
    // its end); std::system_error when that path cannot be served.
    explicit VirtualBus(const std::string &descriptionPath, Lock lock = Lock::None,
                        const std::string &controlPath = "");
    ~VirtualBus();
    VirtualBus(const VirtualBus &) = delete;
    VirtualBus &operator=(const VirtualBus &) = delete;

    const std::string &socketPath() const { return socketPath_; }

    // UsageError when save() could not write the description file now.
    void checkSavable() const;
    // Writes the devices as they now are back to the description file, unless
    // they are as it describes them. Throws trelsim::DescriptionError.
    void save();

  private:
    void removeDirectory();

    struct Impl;
    trelsim::DescriptionLock lock_;
    std::unique_ptr<Impl> impl_;
    std::string descriptionPath_;
    std::string directory_;
    std::string socketPath_;
};

}  // namespace ravo_tool
