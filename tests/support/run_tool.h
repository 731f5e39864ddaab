// Runs the ravo tool, or another program, as a subprocess and collects what
// it printed.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ToolRun {
    int status = -1;  // exit status
    std::string out;
    std::string err;
};

// How the program runs besides its arguments.
struct RunSetting {
    // Set for the run; empty value: unset. XDG_STATE_HOME, where the tool
    // keeps a cut program job, is a directory of the run's own unless given.
    std::vector<std::pair<std::string, std::string>> environment;
    int user = -1;                  // run as this user (the test runs as root), -1 as the test
    std::string stdoutPath;         // standard output goes there instead of being collected
    bool stdoutClosedPipe = false;  // standard output is a pipe no one reads
};

ToolRun RunTool(const std::vector<std::string> &args, const std::string &input = "", const RunSetting &setting = {});

// argv[0] is looked up in PATH unless it holds a slash.
ToolRun RunProgram(const std::vector<std::string> &argv, const std::string &input = "",
                   const RunSetting &setting = {});
