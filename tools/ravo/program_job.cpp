#include "program_job.h"

#include <optional>

#include "errors.h"
#include "progress.h"
#include "result_texts.h"

namespace ravo_tool {

namespace {

// Why the library refused the job, asked of the driver without touching the
// bus: RavoProgramBlock with no bytes answers -201 when the driver cannot
// program whole packets, another failure when its adapter cannot give
// programming pulses. None when neither explains the refusal.
std::optional<Cause> RefusalCause(Session &session, Programming needs) {
    uint8_t none = 0xFF;
    int16_t bitsPerPass = 8;
    const int32_t probe = RavoProgramBlock(session.handle(), session.state(), &none, 0, 0, &bitsPerPass);
    if (probe == RAVO_E_NO_DRIVER && needs == Programming::Packets) return Cause::NoPacketProgramming;
    if (probe < 0 && probe != RAVO_E_NO_DRIVER && probe != RAVO_E_SESSION) return Cause::NoProgrammingPulses;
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
