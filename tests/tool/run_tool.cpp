#include "run_tool.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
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

// In the child: standard output as the setting asks, or the collecting file.
int OpenOutput(const RunSetting &setting, const std::string &out) {
    if (setting.stdoutClosedPipe) {
        int ends[2];
        if (pipe(ends) != 0) return -1;
        close(ends[0]);
        return ends[1];
    }
    const std::string &path = setting.stdoutPath.empty() ? out : setting.stdoutPath;
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
}

}  // namespace

ToolRun RunTool(const std::vector<std::string> &args, const std::string &input, const RunSetting &setting) {
    char directory[] = "/tmp/ravo-run.XXXXXX";
    if (mkdtemp(directory) == nullptr) return {};
    std::string base = directory;
    std::string in = base + "/in", out = base + "/out", err = base + "/err";
    std::ofstream(in, std::ios::binary) << input;

    pid_t child = fork();
    if (child == 0) {
        int fdIn = open(in.c_str(), O_RDONLY);
        int fdOut = OpenOutput(setting, out);
        int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fdIn, 0);
        dup2(fdOut, 1);
        dup2(fdErr, 2);
        for (const auto &[name, value] : setting.environment) {
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        if (setting.user >= 0) {
            const gid_t group = static_cast<gid_t>(setting.user);
            if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(static_cast<uid_t>(setting.user)) != 0) {
                _exit(126);
            }
        }
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(RAVO_TOOL_PATH));
        for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv(RAVO_TOOL_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    for (const std::string &file : {in, out, err}) std::remove(file.c_str());
    rmdir(directory);
    return run;
}
