#include "program_job.h"

#include "errors.h"
#include "progress.h"

namespace ravo_tool {

ChangeScope::ChangeScope(Session &session, const Rom &rom, int memoryType)
    : session_(session), rom_(rom), usesJob_(IsEpromType(memoryType)) {
    if (!usesJob_) return;
    Require(RavoCreateProgramJob(session_.handle(), session_.state()), "creating a program job for " + RomText(rom_), 1,
            Layer::Job);
}

void ChangeScope::commit(const std::string &what) {
    if (!usesJob_) return;
    const std::string operation = "programming " + what + " into " + RomText(rom_);
    int32_t result = 0;
    {
        Progress progress(operation);
        result = RavoDoProgramJob(session_.handle(), session_.state());
    }
    Require(result, operation, 1, Layer::Job);
}

}  // namespace ravo_tool
