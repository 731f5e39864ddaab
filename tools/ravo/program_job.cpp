#include "program_job.h"

#include <cstdio>

#include "errors.h"
#include "result_texts.h"

namespace ravo_tool {

namespace {

// Why the library refused the job, asked of the driver without touching the
// bus: RavoProgramBlock with no bytes answers -201 when the driver cannot
// program whole packets, another failure when its adapter cannot give
// programming pulses. Null when neither explains the refusal.
const char *RefusalCause(Session &session, Programming needs) {
    uint8_t none = 0xFF;
    int16_t bitsPerPass = 8;
    const int32_t probe = RavoProgramBlock(session.handle(), session.state(), &none, 0, 0, &bitsPerPass);
    if (probe == RAVO_E_NO_DRIVER) return needs == Programming::Packets ? kNoPacketProgrammingText : nullptr;
    if (probe < 0 && probe != RAVO_E_SESSION) return kNoProgrammingPulsesText;
    return nullptr;
}

}  // namespace

ChangeScope::ChangeScope(Session &session, const Rom &rom, int memoryType)
    : session_(session), rom_(rom), usesJob_(IsEpromType(memoryType)) {
    if (!usesJob_) return;
    std::fprintf(stderr, "program job: collecting the changes for %s\n", RomText(rom_).c_str());
    Require(RavoCreateProgramJob(session_.handle(), session_.state()), "creating a program job for " + RomText(rom_), 1);
}

void ChangeScope::commit(const std::string &what, Programming needs) {
    if (!usesJob_) return;
    std::fprintf(stderr, "program job: programming %s into %s\n", what.c_str(), RomText(rom_).c_str());
    const std::string operation = "programming " + what + " into " + RomText(rom_);
    const int32_t result = RavoDoProgramJob(session_.handle(), session_.state());
    if (result == RAVO_E_JOB) {
        if (const char *cause = RefusalCause(session_, needs)) throw OperationFailed(operation, result, cause);
    }
    Require(result, operation, 1);
    std::fprintf(stderr, "program job: done\n");
}

}  // namespace ravo_tool
