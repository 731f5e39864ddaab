// Runs the ravo tool, or any program, as a subprocess and collects what it
// printed.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
    int status = -1;  // exit status
    std::string out;
    std::string err;
};

ToolRun RunTool(const std::vector<std::string> &args, const std::string &input = "");

// argv[0] is looked up in PATH unless it holds a slash.
ToolRun RunProgram(const std::vector<std::string> &argv, const std::string &input = "");
