// resume: programs the rest of a program job whose run was cut part-way,
// from the file the failed command kept it in (client/job_keeping.h).
#include <cstdio>
#include <memory>

#include "commands.h"

namespace ravo_tool {

namespace {

Runner PrepareResume(const std::string &romArgument) {
    const std::string pattern = ParseRomPattern(romArgument);
    return [pattern](Context &context) {
        Session &session = *context.session;
        const Rom rom = session.select(pattern);
        ResumeKeptJob(session, rom);
        if (context.options.json) {
            context.document = {{"rom", RomText(rom)}, {"done", "finished the kept program job"}};
            return;
        }
        std::printf("%s: finished the kept program job\n", RomText(rom).c_str());
    };
}

}  // namespace

void AddResumeCommand(CLI::App &app, const GlobalOptions &, std::vector<Command> &commands) {
    auto rom = std::make_shared<std::string>();
    CLI::App *resume = app.add_subcommand(
        "resume", "Program the rest of a program job that was cut part-way, as the failed command kept it");
    resume->add_option("ROM", *rom, kRomHelp)->required();
    commands.push_back({resume, true, [rom] { return PrepareResume(*rom); }});
}

}  // namespace ravo_tool
