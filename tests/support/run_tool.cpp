/*
 * Runs a program in a forked child and collects its exit status and output through files in a
 * fresh directory under /tmp. RunTool puts the tool's path before the arguments and hands over to
 * RunProgram, which writes the input file, builds the argument and environment arrays, forks,
 * waits and reads the files back. The directory is removed before the result is returned, so a job
 * kept inside it does not outlast the run.
 */
#include "tests/support/run_tool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// This process's environment with the setting's changes.
std::vector<std::string> Environment(const RunSetting &setting) {
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        bool changed = false;
        for (const auto &change : setting.environment) {
            // The '=' is part of the comparison, so a change to PATH compares five characters and
            // leaves an entry such as PATHS=x alone.
            changed = changed || std::strncmp(*entry, (change.first + "=").c_str(), change.first.size() + 1) == 0;
        }
        if (!changed) environment.push_back(*entry);
    }
    for (const auto &[name, value] : setting.environment) {
        if (!value.empty()) environment.push_back(name + "=" + value);
    }
    return environment;
}

// The pointers borrow from texts, which must outlive them unchanged; exec finds the end of the
// array by the closing null.
std::vector<char *> Pointers(const std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (const std::string &text : texts) pointers.push_back(const_cast<char *>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// In the child: standard output as the setting asks, or the collecting file.
int OpenOutput(const RunSetting &setting, const std::string &out) {
    if (setting.stdoutClosedPipe) {
        int ends[2];
        if (pipe(ends) != 0) return -1;
        // With the only read end closed, a write to the pipe raises SIGPIPE, or fails with EPIPE
        // where that signal is ignored.
        close(ends[0]);
        return ends[1];
    }
    const std::string &path = setting.stdoutPath.empty() ? out : setting.stdoutPath;
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
}

// In the child: the user the setting names, with that user's own group.
bool BecomeUser(const RunSetting &setting) {
    if (setting.user < 0) return true;
    const auto user = static_cast<uid_t>(setting.user);
    // setuid comes last: once root is given up, the groups could no longer be changed.
    return setgroups(0, nullptr) == 0 && setgid(static_cast<gid_t>(user)) == 0 && setuid(user) == 0;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string> &args, const std::string &input, const RunSetting &setting) {
    std::vector<std::string> argv = {RAVO_TOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, input, setting);
}

ToolRun RunProgram(const std::vector<std::string> &args, const std::string &input, const RunSetting &setting) {
    char directory[] = "/tmp/ravo-run.XXXXXX";
    if (mkdtemp(directory) == nullptr) return {};
    std::string base = directory;
    std::string in = base + "/in", out = base + "/out", err = base + "/err";
    // The temporary stream is destroyed at the end of this statement, which writes the input out
    // before the child opens the file.
    std::ofstream(in, std::ios::binary) << input;

    // Made before the fork: the child of a process with threads must not allocate.
    std::vector<char *> argv = Pointers(args);
    // A program job the run keeps goes to a directory of its own, unless the test names one.
    RunSetting withState = setting;
    const bool stateGiven = std::any_of(setting.environment.begin(), setting.environment.end(),
                                        [](const auto &change) { return change.first == "XDG_STATE_HOME"; });
    if (!stateGiven) withState.environment.emplace_back("XDG_STATE_HOME", base + "/state");
    const std::vector<std::string> environment = Environment(withState);
    std::vector<char *> envp = Pointers(environment);
    pid_t child = fork();
    if (child == 0) {
        int fdIn = open(in.c_str(), O_RDONLY);
        int fdOut = OpenOutput(setting, out);
        int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fdIn, 0);
        dup2(fdOut, 1);
        dup2(fdErr, 2);
        // The files are opened before the switch because mkdtemp gives the directory mode 0700,
        // which keeps another user out.
        if (!BecomeUser(setting)) _exit(126);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Where standard output went elsewhere, this file was not created and reads as empty.
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return run;
}
