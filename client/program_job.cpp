#include "ravo_client/program_job.h"

#include "ravo_client/errors.h"
#include "ravo_client/job_keeping.h"
#include "ravo_client/session.h"
#include "ravo_client/vocabulary.h"

namespace ravo_client {

namespace {

// The adapters that cannot program by their identification: a powered
// adapter (kind 1) has no programming level, a passive one found to keep
// echoing with RTS dropped (kind 0, variant 0) no programming voltage.
bool AdapterCannotProgram(Session &session) {
    RavoAdapterRecord adapter{};
    if (RavoGetAdapterSpec(session.handle(), &adapter) != RAVO_OK) return false;
    return adapter.kind == 1 || (adapter.kind == 0 && adapter.variant == 0);
}

// RavoProgramBlock with no bytes programs nothing and touches no bus: it
// answers -201 when the driver cannot program whole packets, another
// failure when its adapter cannot give programming pulses.
int32_t ProbeProgramBlock(Session &session) {
    uint8_t none = 0xFF;
    int16_t bitsPerPass = 8;
    return RavoProgramBlock(session.handle(), session.state(), &none, 0, 0, &bitsPerPass);
}

ProgrammingCapability CapabilityOf(Session &session, int32_t probe) {
    ProgrammingCapability capability;
    capability.packets = probe != RAVO_E_NO_DRIVER;
    capability.pulses = (probe >= 0 || probe == RAVO_E_NO_DRIVER) && !AdapterCannotProgram(session);
    return capability;
}

}  // namespace

ProgrammingCapability ProbeProgramming(Session &session) { return CapabilityOf(session, ProbeProgramBlock(session)); }

std::optional<Cause> ProgrammingRefusal(Session &session, Programming needs) {
    const int32_t probe = ProbeProgramBlock(session);
    if (probe == RAVO_E_SESSION) return std::nullopt;
    const ProgrammingCapability capability = CapabilityOf(session, probe);
    if (!capability.packets && needs == Programming::Packets) return Cause::NoPacketProgramming;
    if (!capability.pulses) return Cause::NoProgrammingPulses;
    return std::nullopt;
}

ChangeScope::ChangeScope(Session &session, const Rom &rom, int memoryType)
    : session_(session), rom_(rom), usesJob_(IsEpromMemory(memoryType)), open_(false) {
    if (!usesJob_) return;
    RefuseWhileKept(rom_, "changing " + RomText(rom_));
    Require(RavoCreateProgramJob(session_.handle(), session_.state()), "creating a program job for " + RomText(rom_),
            1, Layer::Job);
    open_ = true;
}

ChangeScope::~ChangeScope() { discard(); }

void ChangeScope::discard() {
    if (!open_) return;
    open_ = false;
    session_.discardState();
}

void ChangeScope::commit(const std::string &what, Programming needs) {
    if (!usesJob_) return;
    RunProgramJob(session_, rom_, "programming " + what + " into " + RomText(rom_), needs);
    open_ = false;
}

}  // namespace ravo_client
