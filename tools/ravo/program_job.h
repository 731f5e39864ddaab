// Changes to a device's file structure. On the EPROM memory types every change
// is collected in a program job and programmed in one run at the end; on the
// other types it goes to the device at once.
#pragma once

#include <string>

#include "session.h"

namespace ravo_tool {

// What a change asks of the programming: whole packets (directories, files),
// or only single bytes of add-file pages already in use.
enum class Programming { Packets, BytesOnly };

class ChangeScope {
  public:
    // Opens the program job when the current device rom is an EPROM device.
    ChangeScope(Session &session, const Rom &rom, int memoryType);

    // Programs the job (EPROM devices); nothing to do for the others. A job
    // the port cannot program is refused by the library before its first
    // byte; the failure then names the cause.
    void commit(const std::string &what, Programming needs = Programming::Packets);

    bool usesJob() const { return usesJob_; }

  private:
    Session &session_;
    Rom rom_;
    bool usesJob_;
};

}  // namespace ravo_tool
