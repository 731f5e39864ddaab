// The ravo tool on a terminal, as a person runs it: interrupted while it
// waits for an answer, and told of a save that failed before anything says
// what the command wrote.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

// The tool as a child on a pseudo-terminal: its stdout and stderr (and with
// `terminalInput` its stdin) are the terminal, TMPDIR is `temporary`.
class ToolOnTerminal {
  public:
    ToolOnTerminal(const std::vector<std::string> &args, const std::string &temporary, bool terminalInput,
                   rlim_t fileSizeLimit = RLIM_INFINITY) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const std::string slave = ::ptsname(master_);
        pid_ = ::fork();
        if (pid_ != 0) return;
        ::setsid();
        const int terminal = ::open(slave.c_str(), O_RDWR);
        const int input = terminalInput ? terminal : ::open("/dev/null", O_RDONLY);
        ::dup2(input, 0);
        ::dup2(terminal, 1);
        ::dup2(terminal, 2);
        ::setenv("TMPDIR", temporary.c_str(), 1);
        const rlimit limit{fileSizeLimit, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        std::vector<char *> argv{const_cast<char *>(RAVO_TOOL_PATH)};
        for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(RAVO_TOOL_PATH, argv.data());
        ::_exit(127);
    }
    ~ToolOnTerminal() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }

    // Everything shown so far and up to `text`, or until nothing more is
    // shown for `quietMs`.
    const std::string &readUntil(const std::string &text, int quietMs = 10000) {
        pollfd wait{master_, POLLIN, 0};
        char buffer[256];
        while (shown_.find(text) == std::string::npos && ::poll(&wait, 1, quietMs) == 1) {
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got <= 0) break;
            shown_.append(buffer, static_cast<std::size_t>(got));
        }
        return shown_;
    }

    // The wait status after `signal` (0: none); -1 when it did not end in 10 s.
    int finish(int signal) {
        if (signal) ::kill(pid_, signal);
        int status = 0;
        int waited = 0;
        for (; ::waitpid(pid_, &status, WNOHANG) == 0 && waited < 1000; ++waited) {
            shown();
            ::usleep(10000);
        }
        if (waited == 1000) return -1;  // the destructor kills it
        pid_ = -1;
        return status;
    }

    // Everything shown so far.
    const std::string &shown() { return readUntil("\x01not shown", 0); }

    // Types text on the terminal.
    void type(const std::string &text) {
        if (::write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ADD_FAILURE() << "typing";
    }

  private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string shown_;
};

class ToolTerminalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(directory_.empty());
        fs::create_directory(temporary_);
        std::ifstream demo(RAVO_SOURCE_DIR "/examples/demo-bus.json");
        std::ofstream(bus_) << demo.rdbuf();
    }

    testcommon::TemporaryDirectory workspace_{"ravo-terminal-test"};
    const std::string directory_ = workspace_.path();
    const std::string temporary_ = directory_ + "/tmp";
    const std::string bus_ = directory_ + "/bus.json";
};

// Interrupted or terminated while it asks, the tool takes its virtual bus's
// temporary directory with it.
TEST_F(ToolTerminalTest, EndSignalRemovesTheTemporaryBus) {
    for (const int signal : {SIGINT, SIGTERM}) {
        ToolOnTerminal tool({"--virtual", bus_, "format", "06"}, temporary_, true);
        ASSERT_NE(tool.readUntil("[y/N]").find("[y/N]"), std::string::npos);
        EXPECT_FALSE(fs::is_empty(temporary_)) << "the bus is served from the temporary directory";
        const int status = tool.finish(signal);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(fs::is_empty(temporary_)) << "signal " << signal;
    }
}

// The save writes more than the file size limit lets it: the failure, and
// why, comes before the line that tells what the command wrote.
TEST_F(ToolTerminalTest, FailedSaveIsToldBeforeWhatWasWritten) {
    const std::string data = directory_ + "/data";
    std::ofstream(data) << "twelve bytes";
    const std::string before = [&] {
        std::ostringstream text;
        text << std::ifstream(bus_).rdbuf();
        return text.str();
    }();
    ASSERT_GT(before.size(), 2048u);
    ToolOnTerminal tool({"--virtual", bus_, "--save", "put", "0C", "/NEW.1", data}, temporary_, false, 2048);
    const int status = tool.finish(0);
    const std::string shown = tool.shown();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << shown;
    const std::size_t failure = shown.find("cannot be written: File too large");
    const std::size_t wrote = shown.find("wrote 12 bytes");
    EXPECT_NE(failure, std::string::npos) << shown;
    EXPECT_TRUE(wrote == std::string::npos || failure < wrote) << shown;
    std::ostringstream after;
    after << std::ifstream(bus_).rdbuf();
    EXPECT_EQ(after.str(), before);
}

}  // namespace

// On a terminal a long write shows its progress over one line, erased when
// it ends; --quiet shows none.
TEST_F(ToolTerminalTest, LongOperationsShowProgressOnATerminal) {
    const std::string data = directory_ + "/big";
    std::ofstream(data) << std::string(253 * 28, 'x');  // every free page of the empty 256-page device
    for (const bool quiet : {false, true}) {
        std::vector<std::string> args = {"--virtual", bus_, "put", "0C", "/BIG.1", data};
        if (quiet) args.insert(args.begin(), "--quiet");
        ToolOnTerminal tool(args, temporary_, false);
        const int status = tool.finish(0);
        const std::string shown = tool.shown();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << shown;
        EXPECT_NE(shown.find("wrote 7084 bytes to /BIG.1"), std::string::npos) << shown;
        const bool drawn = shown.find("\r\033[Kwriting 7084 bytes to /BIG.1: ") != std::string::npos;
        EXPECT_EQ(drawn, !quiet) << shown;
    }
}

// A format not confirmed changes nothing and is a failed command. On the
// EPROM device the question names the pages that stay used.
TEST_F(ToolTerminalTest, FormatNotConfirmedChangesNothing) {
    const struct {
        const char *rom;
        const char *question;
    } cases[] = {{"06", "Format 06A1B2C3D4E5F63C? Every file on it is lost. [y/N]"},
                 {"13", "Format 13665544332211CD? Every file on it is lost. EPROM: the pages used so far stay used; "
                        "13 pages will be left. [y/N]"}};
    const std::string before = [&] {
        std::ostringstream text;
        text << std::ifstream(bus_).rdbuf();
        return text.str();
    }();
    for (const auto &c : cases) {
        ToolOnTerminal tool({"--virtual", bus_, "--save", "format", c.rom}, temporary_, true);
        EXPECT_NE(tool.readUntil("[y/N]").find(c.question), std::string::npos) << tool.shown();
        tool.type("n\n");
        const int status = tool.finish(0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(tool.shown().find("failed: not confirmed, nothing changed"), std::string::npos) << tool.shown();
        std::ostringstream after;
        after << std::ifstream(bus_).rdbuf();
        EXPECT_EQ(after.str(), before) << c.rom;
    }
}
