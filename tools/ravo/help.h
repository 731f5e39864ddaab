// The help of the tool beyond CLI11's lists of options: examples, the
// environment and the exit statuses, the global options in every command's
// help, `ravo help [COMMAND]`, suggestions for a mistyped command, and the
// manual page and shell completions written from the same description.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace ravo_tool {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitProblemsRemain = 3;  // check: the file structure is not sound

// "ravo 3.11.8", the project's own version.
std::string ToolVersion();

// Adds the examples, the environment and the exit statuses to the help of
// app and of its commands, and the global options to each command's help.
// Call once every command is registered.
void DescribeCommands(CLI::App &app);

// The command `help [COMMAND]`: the help of app or of one command.
void AddHelpCommand(CLI::App &app);
// The help text `ravo help` prints when it was the command given; empty
// when another command was given. UsageError for an unknown COMMAND.
std::string RequestedHelp(const CLI::App &app);

// "unknown command 'lss'; did you mean 'ls'?" and the like.
std::string UnknownCommandText(const CLI::App &app, const std::string &name);

// Writes ravo.1, ravo.bash and _ravo into directory; false when it cannot.
bool WriteManual(const CLI::App &app, const std::string &directory);

}  // namespace ravo_tool
