/*
 * Runs a program with its standard streams redirected to files in a fresh temporary directory, and
 * reads the output back once the child has ended. With files instead of pipes, neither side can
 * block on a full pipe.
 */
#include "run_tool.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ToolRun RunTool(const std::vector<std::string> &args, const std::string &input) {
    std::vector<std::string> argv = {RAVO_TOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, input);
}

ToolRun RunProgram(const std::vector<std::string> &args, const std::string &input) {
    char directory[] = "/tmp/ravo-run.XXXXXX";
    if (mkdtemp(directory) == nullptr) return {};
    std::string base = directory;
    std::string in = base + "/in", out = base + "/out", err = base + "/err";
    // The temporary stream is flushed and closed at the end of this statement, so the child finds
    // the whole input.
    std::ofstream(in, std::ios::binary) << input;

    // Made before the fork: the child of a process with threads must not allocate.
    std::vector<char *> argv;
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int fdIn = open(in.c_str(), O_RDONLY);
        int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fdIn, 0);
        dup2(fdOut, 1);
        dup2(fdErr, 2);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; _exit leaves the stdio buffers copied from the parent
        // unflushed.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ToolRun run;
    // A program ended by a signal gives -1, as does a failed mkdtemp.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    for (const std::string &file : {in, out, err}) std::remove(file.c_str());
    // Removes only an empty directory, hence after the files.
    rmdir(directory);
    return run;
}
