/*
 * Runs a mosquitto process as a child of the test, on a loopback port that a bound but silent
 * socket holds from construction to destruction. Start writes the configuration, forks, and polls
 * the port until a connection succeeds or the child ends. pid_ carries the state between calls: -1
 * before a first start or after a failed launch, positive while there is a child to end, 0 after
 * Stop. That 0 makes the next Start reuse the files already in the directory.
 */
#include "test_broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace gatewaytest {

namespace {

bool IsExecutable(const std::string &path) { return ::access(path.c_str(), X_OK) == 0; }

// A socket bound to a loopback port the kernel chose, without listening: it
// keeps other tests from being given the port, also while the broker is
// stopped for a restart, and lets the broker (which binds with SO_REUSEADDR)
// listen there.
int ReserveLoopbackPort(int *port) {
    *port = 0;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The zeroed address leaves the port at 0, which asks the kernel to choose one; getsockname
    // then reads back which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// The reserving socket does not listen, so a connection to the port is refused until the broker
// itself listens there.
bool Accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

bool RunQuietly(const std::vector<std::string> &argv) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        std::vector<char *> args;
        for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
        // execv finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    // A failed fork gives a pid of -1 and a failed execv a status of 127, so both come out as
    // false, as does a program ended by a signal.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}


std::string MosquittoProgram() {
    if (const char *given = std::getenv("RAVO_MOSQUITTO")) return given;
    if (IsExecutable("/usr/sbin/mosquitto")) return "/usr/sbin/mosquitto";
    if (const char *path = std::getenv("PATH")) {
        std::stringstream folders(path);
        std::string folder;
        while (std::getline(folders, folder, ':'))
            if (IsExecutable(folder + "/mosquitto")) return folder + "/mosquitto";
    }
    return "";
}

// port_ is declared before reservation_, so its initial 0 is set first and the reserved number
// written through the pointer stays. In the other order the 0 would overwrite it.
TestBroker::TestBroker(BrokerConfig config) : config_(std::move(config)), reservation_(ReserveLoopbackPort(&port_)) {}

TestBroker::~TestBroker() {
    // The broker has to end before the reservation is closed, or the port would lose its holder
    // while still in use.
    Stop();
    if (reservation_ >= 0) ::close(reservation_);
}

bool TestBroker::WriteConfig() {
    const std::string dir = directory();
    std::ofstream out(dir + "/mosquitto.conf");
    out << "listener " << port_ << " 127.0.0.1\n";
    if (!config_.tlsCertFile.empty())
        out << "certfile " << config_.tlsCertFile << "\nkeyfile " << config_.tlsKeyFile << "\ncafile "
            << config_.tlsCaFile << "\n";
    // As root the broker would switch to its own user, which cannot read
    // the test's directory.
    if (::geteuid() == 0) out << "user root\n";
    out << "log_dest file " << dir << "/mosquitto.log\n"
        << "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n"
        << "max_queued_messages 100000\nset_tcp_nodelay true\n";
    // With an autosave interval of 0 mosquitto writes its database when it exits, so retained
    // messages survive a restart because Stop ends it with SIGTERM and waits. The location needs
    // its final slash, as the file name is appended to it.
    if (config_.persistence)
        out << "persistence true\npersistence_location " << dir << "/\nautosave_interval 0\n";
    else
        out << "persistence false\n";
    if (config_.users.empty()) {
        out << "allow_anonymous true\n";
    } else {
        out << "allow_anonymous false\npassword_file " << dir << "/passwords\n";
        // Without its -c option mosquitto_passwd expects the file to exist, so an empty one is
        // made first and each run adds one user.
        std::ofstream(dir + "/passwords").close();
        for (const auto &[user, password] : config_.users)
            if (!RunQuietly({"/usr/bin/mosquitto_passwd", "-b", dir + "/passwords", user, password})) {
                error_ = "mosquitto_passwd could not write the password file";
                return false;
            }
    }
    if (!config_.acl.empty()) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the broker reads it.
        std::ofstream(dir + "/acl") << config_.acl;
        out << "acl_file " << dir << "/acl\n";
    }
    return static_cast<bool>(out);
}

bool TestBroker::Start() {
    const std::string program = MosquittoProgram();
    if (program.empty()) {
        error_ = "mosquitto is not installed (tools/install-deps.sh --tests installs it)";
        return false;
    }
    if (directory().empty() || port_ == 0) {
        error_ = "no temporary directory or no free port";
        return false;
    }
    // After Stop pid_ is 0 and the configuration is left as it was; at -1 it is written anew.
    if (pid_ < 0 && !WriteConfig()) return false;
    const std::string config = directory() + "/mosquitto.conf";
    const std::string output = directory() + "/mosquitto.out";
    pid_ = ::fork();
    if (pid_ == 0) {
        int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execl(program.c_str(), program.c_str(), "-c", config.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    // 500 tries with 10 ms between them give the broker about five seconds.
    for (int i = 0; i < 500; ++i) {
        if (Accepts(port_)) return true;
        int status = 0;
        // WNOHANG looks without blocking whether the child has ended, for instance over a bad
        // configuration line. It is reaped by this call, so pid_ is reset to keep Stop from
        // signalling a number that may since belong to another process.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "mosquitto ended at its start; its log: " + Log();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error_ = "mosquitto does not take connections on port " + std::to_string(port_);
    // The child may still be running here; pid_ is kept so that Stop, at the latest from the
    // destructor, ends it.
    return false;
}

void TestBroker::Stop() {
    // kill treats 0 as the caller's own process group and -1 as every process it may signal, so
    // neither state may reach it.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;  // stopped, its configuration kept for a new start
}

std::string TestBroker::Log() const {
    std::ifstream in(directory() + "/mosquitto.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace gatewaytest
