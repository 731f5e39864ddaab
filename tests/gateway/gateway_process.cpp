#include "gateway_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace gatewaytest {

GatewayProcess::GatewayProcess(std::vector<std::string> arguments) {
    const std::string logPath = directory_.path() + "/stderr";
    pid_ = ::fork();
    if (pid_ == 0) {
        // A test that dies takes its gateways with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        std::vector<char *> argv;
        for (std::string &argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

GatewayProcess::~GatewayProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        Wait();
    }
}

void GatewayProcess::Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
}

int GatewayProcess::Wait(int timeoutMs) {
    for (int waited = 0; pid_ > 0 && waited <= timeoutMs; waited += 10) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

std::string GatewayProcess::Log() const {
    std::ifstream in(directory_.path() + "/stderr");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace gatewaytest
