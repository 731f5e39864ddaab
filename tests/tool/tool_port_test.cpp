// The ravo tool on ports it cannot use: each failure names the port's path
// and the reason the system gives, ends with status 1 and prints one line.
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/trelsim_protocol.h"
#include "tests/support/run_tool.h"
#include "sim/bus_description.h"
#include "sim/server.h"
#include "tests/common/temporary_directory.h"

namespace {

namespace proto = trelsim::protocol;

constexpr int kNobody = 65534;

// A Unix socket bound at path and closed again: a socket file nothing serves.
bool MakeDeadSocket(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return bound;
}

// A client of the virtual bus at path that has said its Hello; -1 on failure.
int ConnectedClient(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    uint8_t hello[8] = {static_cast<uint8_t>(proto::Op::Hello), 0, 4, 0};
    proto::PutU32(hello + 4, proto::kVersion);
    uint8_t answer[8];
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::send(fd, hello, sizeof hello, 0) != static_cast<ssize_t>(sizeof hello) ||
        ::recv(fd, answer, sizeof answer, MSG_WAITALL) != static_cast<ssize_t>(sizeof answer) || answer[1] != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

RunSetting Environment(std::vector<std::pair<std::string, std::string>> variables) {
    RunSetting setting;
    setting.environment = std::move(variables);
    return setting;
}

class ToolPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(directory_.empty());
        // Other users may reach what the tests put here.
        ASSERT_EQ(::chmod(directory_.c_str(), 0711), 0);
    }

    // `ravo ARGS list` on the port; expects the failure with `text`.
    void ExpectFailure(const std::string &name, const std::vector<std::string> &portArgs, const std::string &text,
                       const RunSetting &setting = {}) {
        std::vector<std::string> args = portArgs;
        args.push_back("list");
        ToolRun run = RunTool(args, "", setting);
        EXPECT_EQ(run.status, 1) << name << ": " << run.err;
        EXPECT_NE(run.err.find(text), std::string::npos) << name << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << name << ", one line: " << run.err;
        EXPECT_EQ(run.out, "") << name;
    }

    testcommon::TemporaryDirectory workspace_{"ravo-port-test"};
    const std::string directory_ = workspace_.path();
};

TEST_F(ToolPortTest, FailuresToOpenNameThePathAndTheReason) {
    const std::string missing = directory_ + "/ttyUSB7";
    const std::string plain = directory_ + "/plain";
    std::ofstream(plain) << "not a port";
    const std::string dead = directory_ + "/dead.sock";
    ASSERT_TRUE(MakeDeadSocket(dead));
    const std::string none = directory_ + "/none.json";
    std::ofstream(none) << R"({"adapter": "none", "devices": [{"rom": "06A1B2C3D4E5F6"}]})";

    ExpectFailure("no such file", {"--device", missing}, missing + " does not exist");
    ExpectFailure("default path", {"--port", "3"}, "/dev/ttyUSB3 does not exist; name the port's device",
                  Environment({{"RAVO_COM3", "/dev/ttyUSB3"}}));
    ExpectFailure("no path", {"--port", "0"}, "port 0 has no device: name it with --device PATH or RAVO_COM0",
                  Environment({{"RAVO_COM0", ""}}));
    ExpectFailure("not a tty", {"--device", "/dev/null"}, "/dev/null is a device but not a tty");
    ExpectFailure("not a tty or socket", {"--device", plain}, plain + " is neither a tty nor a virtual-bus socket");
    ExpectFailure("no virtual bus", {"--device", dead}, "no virtual bus serves " + dead);
    ExpectFailure("no adapter", {"--virtual", none}, "no adapter answered on the virtual bus of " + none);
    ExpectFailure("no driver", {"--type", "7"}, "no driver module for the port type, or entry missing (-201)");
}

TEST_F(ToolPortTest, BusyPortsNameWhoHoldsThem) {
    const std::string socket = directory_ + "/bus.sock";
    trelsim::Server server(trelsim::LoadBusDescription(RAVO_SOURCE_DIR "/examples/demo-bus.json"));
    server.listen(socket);
    server.start();
    const int client = ConnectedClient(socket);
    ASSERT_GE(client, 0);
    ExpectFailure("virtual bus busy", {"--device", socket},
                  "the virtual bus at " + socket + " is busy with another client");
    ::close(client);
    server.stop();

    // A serial port this process holds locked, as another program would.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    const int held = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    std::string program;
    std::getline(std::ifstream("/proc/self/comm"), program);
    ExpectFailure("port busy", {"--device", terminal},
                  "port busy: process " + std::to_string(::getpid()) + " (" + program + ") holds " + terminal);
    ::close(held);
    ::close(master);
}

// The test runs the tool as a user without rights to the port: as nobody
// when it runs as root, else on a port it took its own rights from.
TEST_F(ToolPortTest, PermissionDeniedNamesWhoMayOpenThePort) {
    const std::string socket = directory_ + "/owned.sock";
    ASSERT_TRUE(MakeDeadSocket(socket));
    RunSetting setting;
    if (::geteuid() == 0) {
        setting.user = kNobody;
        // A build below a home directory closed to other users (/root) cannot
        // be run by another user at all.
        if (RunTool({"--version"}, "", setting).status != 0)
            GTEST_SKIP() << "another user cannot run " << RAVO_TOOL_PATH << " from here";
        ASSERT_EQ(::chmod(socket.c_str(), 0600), 0);
        ExpectFailure("owner only", {"--device", socket}, "permission denied: only root may open " + socket, setting);
        if (const struct group *dialout = ::getgrnam("dialout")) {
            ASSERT_EQ(::chown(socket.c_str(), 0, dialout->gr_gid), 0);
            ASSERT_EQ(::chmod(socket.c_str(), 0660), 0);
            ExpectFailure("group", {"--device", socket},
                          "permission denied: " + socket + " belongs to group dialout; add yourself (sudo usermod -aG "
                                                           "dialout \"$USER\") and log in again",
                          setting);
        }
    } else {
        ASSERT_EQ(::chmod(socket.c_str(), 0), 0);
        ExpectFailure("owner only", {"--device", socket}, "permission denied: only ", setting);
    }
}

}  // namespace
