// Changes to a device's file structure. On the EPROM memory types every
// change is collected in a program job and programmed in one run at the
// end; on the other types it goes to the device at once.
//
// Callers rely on:
// - A scope left without commit() (a failure, an exception) discards its
//   job: nothing of it is programmed, and no later read is answered from it.
// - Whether the port can program is asked of the driver without touching
//   the bus (ProbeProgramming); a job the port cannot program is refused by
//   the library before its first byte, and commit() then names the cause.
// - commit() runs the job as RunProgramJob does (job_keeping.h): a run cut
//   part-way throws JobCut with the job, for the caller to keep. A scope
//   is not opened on a device whose cut job is kept.
#pragma once

#include <optional>
#include <string>

#include "ravo_client/result_texts.h"
#include "ravo_client/rom_numbers.h"

namespace ravo_client {

class Session;

// What a change asks of the programming: whole packets (directories, files),
// or only single bytes of add-file pages already in use.
enum class Programming { Packets, BytesOnly };

struct ProgrammingCapability {
    bool packets = false;  // the driver programs whole packets (RavoProgramBlock)
    bool pulses = false;   // the adapter gives programming pulses
};

// What the port's driver and adapter can program, asked without bus traffic.
ProgrammingCapability ProbeProgramming(Session &session);

// Why a change that needs `needs` cannot be programmed through this port;
// none when the port can program it.
std::optional<Cause> ProgrammingRefusal(Session &session, Programming needs);

class ChangeScope {
  public:
    // Opens the program job when the current device rom is an EPROM device.
    ChangeScope(Session &session, const Rom &rom, int memoryType);
    // Discards the job when it was not committed.
    ~ChangeScope();
    ChangeScope(const ChangeScope &) = delete;
    ChangeScope &operator=(const ChangeScope &) = delete;

    // Programs the job (EPROM devices); nothing to do for the others.
    void commit(const std::string &what, Programming needs = Programming::Packets);
    // Drops the job without programming it.
    void discard();

    bool usesJob() const { return usesJob_; }

  private:
    Session &session_;
    Rom rom_;
    bool usesJob_;
    bool open_;
};

}  // namespace ravo_client
