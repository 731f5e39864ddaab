#include "program_job.h"

#include <optional>

#include "errors.h"
#include "progress.h"
#include "result_texts.h"

namespace ravo_tool {

namespace {

// The adapters that cannot program by their identification: a powered
// adapter (kind 1) has no programming level, a passive one found to keep
// echoing with RTS dropped (kind 0, variant 0) no programming voltage.
bool AdapterCannotProgram(Session &session) {
    RavoAdapterRecord adapter{};
    if (RavoGetAdapterSpec(session.handle(), &adapter) != 1) return false;
    return adapter.kind == 1 || (adapter.kind == 0 && adapter.variant == 0);
}

// Why the job failed, asked of the driver without touching the bus:
// RavoProgramBlock with no bytes answers -201 when the driver cannot program
// whole packets, another failure when its adapter cannot give programming
// pulses; the adapter's identification tells the rest. None when nothing
// explains the failure.
std::optional<Cause> RefusalCause(Session &session, Programming needs) {
    uint8_t none = 0xFF;
    int16_t bitsPerPass = 8;
    const int32_t probe = RavoProgramBlock(session.handle(), session.state(), &none, 0, 0, &bitsPerPass);
    if (probe == RAVO_E_SESSION) return std::nullopt;
    if (probe == RAVO_E_NO_DRIVER && needs == Programming::Packets) return Cause::NoPacketProgramming;
    if ((probe < 0 && probe != RAVO_E_NO_DRIVER) || AdapterCannotProgram(session)) return Cause::NoProgrammingPulses;
    return std::nullopt;
}

}  // namespace

ChangeScope::ChangeScope(Session &session, const Rom &rom, int memoryType)
    : session_(session), rom_(rom), usesJob_(IsEpromType(memoryType)) {
    if (!usesJob_) return;
    Require(RavoCreateProgramJob(session_.handle(), session_.state()), "creating a program job for " + RomText(rom_), 1,
            Layer::Job);
}

void ChangeScope::commit(const std::string &what, Programming needs) {
    if (!usesJob_) return;
    const std::string operation = "programming " + what + " into " + RomText(rom_);
    int32_t result = 0;
    {
        Progress progress(operation);
        result = RavoDoProgramJob(session_.handle(), session_.state());
    }
    if (result == RAVO_E_JOB) {
        if (const std::optional<Cause> cause = RefusalCause(session_, needs)) {
            throw OperationFailed(operation, result, CauseText(*cause), Layer::Job);
        }
    }
    Require(result, operation, 1, Layer::Job);
}

}  // namespace ravo_tool
