#include "program_job.h"

#include <cstdio>

#include "errors.h"

namespace ravo_tool {

ChangeScope::ChangeScope(Session &session, const Rom &rom, int memoryType)
    : session_(session), rom_(rom), usesJob_(IsEpromType(memoryType)) {
    if (!usesJob_) return;
    std::fprintf(stderr, "program job: collecting the changes for %s\n", RomText(rom_).c_str());
    Require(RavoCreateProgramJob(session_.handle(), session_.state()), "creating a program job for " + RomText(rom_), 1);
}

void ChangeScope::commit(const std::string &what) {
    if (!usesJob_) return;
    std::fprintf(stderr, "program job: programming %s into %s\n", what.c_str(), RomText(rom_).c_str());
    Require(RavoDoProgramJob(session_.handle(), session_.state()), "programming " + what + " into " + RomText(rom_), 1);
    std::fprintf(stderr, "program job: done\n");
}

}  // namespace ravo_tool
