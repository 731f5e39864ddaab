// The trelsim program: its start-up lines, bad input, the --save round trip
// and its lock, the control socket, and clients that never read.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "protocol_client.h"
#include "sim/client_queues.h"
#include "sim/description_lock.h"
#include "tests/common/temporary_directory.h"

extern char **environ;

namespace trelsim {
namespace {

using test::ProtocolClient;
using test::Slots;

std::string TemporaryPath(const std::string &suffix) {
    static int serial = 0;
    return "/tmp/trelsim-tool-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + suffix;
}

void WriteFile(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

std::string ReadFile(const std::string &path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// trelsim run as a child with stdout and stderr on pipes.
class Trelsim {
  public:
    explicit Trelsim(const std::vector<std::string> &arguments) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> all{TRELSIM_PATH};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        for (auto &argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, TRELSIM_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }

    ~Trelsim() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    // The next stdout line, or "" after 5 s or at the end.
    std::string line() { return LineOf(out_); }
    // The same of stderr.
    std::string errorLine() { return LineOf(err_); }

    // Sends `signal` (0: none) and returns the exit status; -2 when it has
    // not ended within 10 s (it is killed then).
    int finish(int signal) {
        if (signal) ::kill(pid_, signal);
        int status = 0;
        int waited = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0 && ++waited < 1000) ::usleep(10000);
        if (waited == 1000) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        return waited == 1000 ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string rest(int fd) {
        std::string text;
        char buffer[256];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }
    std::string restOfStdout() { return rest(out_); }
    std::string restOfStderr() { return rest(err_); }

    // The most memory the process has held so far, in KiB (from /proc).
    long peakKiB() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
        return -1;
    }

    pid_t pid() const { return pid_; }

  private:
    static std::string LineOf(int fd) {
        std::string text;
        char c;
        pollfd wait{fd, POLLIN, 0};
        while (::poll(&wait, 1, 5000) == 1 && ::read(fd, &c, 1) == 1) {
            if (c == '\n') return text;
            text += c;
        }
        return text;
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
};

// Bad input names the file and the field and exits with status 2.
struct BadInputCase {
    const char *name;
    std::string description;  // empty: the file does not exist
    const char *field;
};

const BadInputCase kBadInputs[] = {
    {"Unreadable", "", "cannot be read"},
    {"Malformed", "{ \"devices\": [ ", "not valid JSON"},
    // A number too large for a double (a finding of the fuzzer).
    {"NumberOverflow", R"({"faults": {"flipRate": 1E400}})", "not valid JSON"},
    {"UnknownAdapter", R"({"adapter": "parallel"})", "adapter"},
    {"RomNotHex", R"({"devices": [{"rom": "0C5A3B2C1D0E0G"}]})", "devices[0].rom"},
    {"RomWrongLength", R"({"devices": [{"rom": "0C5A"}]})", "devices[0].rom"},
    // Family 0x08 holds 4 pages of 32 bytes; 129 are given.
    {"MemoryLongerThanDevice", R"({"devices": [{"rom": "08000000000001AF", "memory": ")" + std::string(258, '0') + "\"}]}",
     "devices[0].memory"},
    {"UnknownKey", R"({"devices": [{"rom": "0C5A3B2C1D0E0F", "colour": 1}]})", "devices[0].colour"},
    {"RateOutOfRange", R"({"faults": {"flipRate": 2}})", "faults.flipRate"},
    {"LatencyOutOfRange", R"({"latency": {"ms": 5000}})", "latency.ms"},
    // Later echoes than the serial driver waits for find no device.
    {"LatencyPastTheDriversWait", R"({"latency": {"ms": 91}})", "latency.ms"},
    {"LatencyWithJitterPastTheDriversWait", R"({"latency": {"ms": 60, "jitter": 31}})", "latency"},
};

class BadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInputTest, ExitsWithStatus2NamingFileAndField) {
    const BadInputCase &c = GetParam();
    const std::string bus = TemporaryPath(".json");
    if (!c.description.empty()) WriteFile(bus, c.description);
    Trelsim trelsim({"--bus", bus, "--socket", TemporaryPath(".sock")});
    EXPECT_EQ(trelsim.finish(0), 2);
    const std::string message = trelsim.restOfStderr();
    EXPECT_NE(message.find(bus), std::string::npos) << message;
    EXPECT_NE(message.find(c.field), std::string::npos) << message;
    std::remove(bus.c_str());
}

INSTANTIATE_TEST_SUITE_P(Trelsim, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TrelsimTest, BadLatencyOptionExitsWithStatus2) {
    for (const char *latency : {"1,x", "1000", "90,0.5"}) {
        const std::string bus = TemporaryPath(".json");
        WriteFile(bus, "{}");
        Trelsim trelsim({"--bus", bus, "--socket", TemporaryPath(".sock"), "--latency", latency});
        EXPECT_EQ(trelsim.finish(0), 2) << latency;
        EXPECT_NE(trelsim.restOfStderr().find("--latency"), std::string::npos) << latency;
        std::remove(bus.c_str());
    }
}

TEST(TrelsimTest, HelpGivesTheLatencysRange) {
    Trelsim trelsim({"--help"});
    EXPECT_EQ(trelsim.finish(0), 0);
    EXPECT_NE(trelsim.restOfStdout().find("90 ms at most"), std::string::npos);
}

TEST(TrelsimTest, SaveWritesTheMemoryBackAfterACopy) {
    // Family 0x0C: 256 pages of NVRAM written through a 32-byte scratchpad.
    const std::string bus = TemporaryPath(".json");
    WriteFile(bus, R"({"adapter": "passive", "devices": [{"rom": "0C5A3B2C1D0E0F", "memory": "1122",
                        "counters": {}, "alarm": false}]})");
    const std::string socket = TemporaryPath(".sock");
    Trelsim trelsim({"--bus", bus, "--socket", socket, "--save"});
    EXPECT_EQ(trelsim.line(), "socket " + socket);
    ASSERT_EQ(trelsim.line(), "ready");
    {
        ProtocolClient client(socket);
        ASSERT_EQ(client.hello().status, protocol::kStatusDone);
        // Skip the number, write scratchpad at 0x0001: AB CD; then copy it
        // with the address and ending offset (2) repeated.
        ASSERT_TRUE(client.resetWithPresence());
        client.exchange(Slots({0xCC, 0x0F, 0x01, 0x00, 0xAB, 0xCD}));
        ASSERT_TRUE(client.resetWithPresence());
        client.exchange(Slots({0xCC, 0x55, 0x01, 0x00, 0x02}));
        ASSERT_TRUE(client.resetWithPresence());
    }
    EXPECT_EQ(trelsim.finish(SIGTERM), 0);
    EXPECT_NE(trelsim.restOfStdout().find("stat resets 3"), std::string::npos);

    const nlohmann::json saved = nlohmann::json::parse(ReadFile(bus));
    const auto &device = saved["devices"][0];
    EXPECT_EQ(saved["adapter"], "passive");
    // The 14-digit number got its CRC-8 byte.
    EXPECT_EQ(device["rom"].get<std::string>().substr(0, 14), "0C5A3B2C1D0E0F");
    EXPECT_EQ(device["rom"].get<std::string>().size(), 16u);
    // Erased bytes at the end are left out.
    EXPECT_EQ(device["memory"], "11ABCD");

    // What was saved starts the next run as it was left.
    Trelsim again({"--bus", bus, "--socket", socket, "--save"});
    again.line();
    ASSERT_EQ(again.line(), "ready");
    EXPECT_EQ(again.finish(SIGINT), 0);
    EXPECT_EQ(nlohmann::json::parse(ReadFile(bus)), saved);
    std::remove(bus.c_str());
}

// Without a change to the bus, --save leaves the file as it was written,
// byte for byte, however it was laid out.
TEST(TrelsimTest, SaveOfAnUnchangedBusLeavesTheFileAlone) {
    const std::string bus = TemporaryPath(".json");
    const std::string text = R"({ "devices": [ {"rom": "0C5A3B2C1D0E0F", "memory": "11FF"} ] })";
    WriteFile(bus, text);
    const std::string socket = TemporaryPath(".sock");
    Trelsim trelsim({"--bus", bus, "--socket", socket, "--save"});
    trelsim.line();
    ASSERT_EQ(trelsim.line(), "ready");
    {
        ProtocolClient client(socket);
        ASSERT_EQ(client.hello().status, protocol::kStatusDone);
        EXPECT_TRUE(client.resetWithPresence());
    }
    EXPECT_EQ(trelsim.finish(SIGTERM), 0);
    EXPECT_EQ(ReadFile(bus), text);
    std::remove(bus.c_str());
}

TEST(TrelsimTest, SavePathThatCannotBeWrittenIsRefusedBeforeServing) {
    const std::string bus = TemporaryPath(".json");
    WriteFile(bus, "{}");
    const std::string save = TemporaryPath("-missing/bus.json");
    Trelsim trelsim({"--bus", bus, "--socket", TemporaryPath(".sock"), "--save=" + save});
    EXPECT_EQ(trelsim.finish(0), 2);
    EXPECT_EQ(trelsim.restOfStdout(), "");
    const std::string message = trelsim.restOfStderr();
    EXPECT_NE(message.find(save), std::string::npos) << message;
    std::remove(bus.c_str());
}

// A client that sends and never reads cannot keep an end signal from ending
// the server.
TEST(TrelsimTest, EndSignalEndsItDespiteAClientThatNeverReads) {
    for (const int signal : {SIGTERM, SIGINT}) {
        const std::string bus = TemporaryPath(".json");
        WriteFile(bus, "{}");
        const std::string socket = TemporaryPath(".sock");
        Trelsim trelsim({"--bus", bus, "--socket", socket});
        trelsim.line();
        ASSERT_EQ(trelsim.line(), "ready");
        ProtocolClient client(socket);
        ASSERT_EQ(client.hello().status, protocol::kStatusDone);
        // Statistics asked for over and over, the answers left unread, until
        // the socket takes no more.
        client.flood({static_cast<uint8_t>(protocol::Op::GetStats), 0, 0, 0}, std::chrono::milliseconds(500));
        EXPECT_EQ(trelsim.finish(signal), 0) << "signal " << signal;
        std::remove(bus.c_str());
    }
}

TEST(TrelsimTest, PtyLineIsPrinted) {
    const std::string bus = TemporaryPath(".json");
    WriteFile(bus, "{}");
    Trelsim trelsim({"--bus", bus, "--pty"});
    const std::string pty = trelsim.line();
    EXPECT_EQ(pty.rfind("pty /dev/pts/", 0), 0u) << pty;
    EXPECT_EQ(trelsim.line(), "ready");
    EXPECT_EQ(trelsim.finish(SIGTERM), 0);
    std::remove(bus.c_str());
}

// A client that writes and never reads its echoes is dropped before the
// server holds more than its bounds, and is named on stderr.
TEST(TrelsimTest, MemoryStaysBoundedAgainstAClientThatNeverReads) {
    const std::string bus = TemporaryPath(".json");
    WriteFile(bus, R"({"devices": [{"rom": "0C5A3B2C1D0E0F"}]})");
    const std::string socket = TemporaryPath(".sock");
    Trelsim trelsim({"--bus", bus, "--socket", socket});
    trelsim.line();
    ASSERT_EQ(trelsim.line(), "ready");
    const long before = trelsim.peakKiB();
    ProtocolClient client(socket);
    ASSERT_EQ(client.hello().status, protocol::kStatusDone);
    ASSERT_EQ(client.setLine(115200), protocol::kStatusDone);
    // 4 MiB of slot characters, each echoed, none read.
    const std::vector<uint8_t> slots(protocol::kMaxPayload, 0xFF);
    for (int i = 0; i < 1024 && client.write(slots) == protocol::kStatusDone; ++i) {
    }
    const long grown = trelsim.peakKiB() - before;
    // The echoes, the requests and the answers a client may leave, with room to spare.
    EXPECT_LT(grown, 8 * 1024) << "KiB";
    EXPECT_EQ(trelsim.finish(SIGTERM), 0);
    const std::string message = trelsim.restOfStderr();
    EXPECT_NE(message.find("trelsim: dropped the client (process " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << message;
    std::remove(bus.c_str());
}

// Requests sent at speed behind a read, their answers taken as they come,
// hold up neither the end signal nor the save that follows it.
TEST(TrelsimTest, EndSignalAndSaveAreServedWhileAClientFloods) {
    testcommon::TemporaryDirectory directory("trelsim-flood");
    const std::string bus = directory.path() + "/bus.json";
    WriteFile(bus, R"({"devices": [{"rom": "0C5A3B2C1D0E0F"}]})");
    const std::string socket = directory.path() + "/port.sock";
    Trelsim trelsim({"--bus", bus, "--socket", socket, "--save=" + directory.path() + "/saved.json"});
    trelsim.line();
    ASSERT_EQ(trelsim.line(), "ready");
    ProtocolClient client(socket);
    ASSERT_EQ(client.hello().status, protocol::kStatusDone);
    // A read that waits a second and 4 MiB of purges behind it; the end
    // signal comes once the read is over and the purges are being worked off.
    std::vector<uint8_t> flood = {static_cast<uint8_t>(protocol::Op::Read), 0, 6, 0, 1, 0, 0xE8, 0x03, 0, 0};
    const uint8_t purge[] = {static_cast<uint8_t>(protocol::Op::Purge), 0, 0, 0};
    while (flood.size() < (4u << 20)) flood.insert(flood.end(), std::begin(purge), std::end(purge));
    std::thread reader([&client] { client.dropAnswers(std::chrono::seconds(30)); });
    client.sendUpTo(flood, std::chrono::seconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(trelsim.finish(SIGTERM), 0);
    reader.join();
    EXPECT_NO_THROW(nlohmann::json::parse(ReadFile(directory.path() + "/saved.json")));
}

// With --save the file is locked from reading to writing back: a second run
// fails at once with --no-wait, else waits (saying so after a second) until
// the lock is free, and an end signal ends that wait.
TEST(TrelsimTest, SaveWaitsForTheLockOfTheFile) {
    testcommon::TemporaryDirectory directory("trelsim-lock");
    const std::string bus = directory.path() + "/bus.json";
    WriteFile(bus, "{}");
    const std::string holder = "the bus description is in use by process " + std::to_string(::getpid());
    std::optional<DescriptionLock> lock(std::in_place, bus, LockWaiting{false, nullptr, nullptr});
    {
        Trelsim refused({"--bus", bus, "--socket", directory.path() + "/a.sock", "--save", "--no-wait"});
        EXPECT_EQ(refused.finish(0), 1);
        const std::string message = refused.restOfStderr();
        EXPECT_NE(message.find(bus + ": " + holder), std::string::npos) << message;
    }
    {
        Trelsim waiting({"--bus", bus, "--socket", directory.path() + "/b.sock", "--save"});
        const std::string told = waiting.errorLine();
        EXPECT_NE(told.find(holder + "; waiting until it is free"), std::string::npos) << told;
        EXPECT_EQ(waiting.finish(SIGTERM), 1);
        EXPECT_NE(waiting.restOfStderr().find("stopped waiting"), std::string::npos);
    }
    Trelsim next({"--bus", bus, "--socket", directory.path() + "/c.sock", "--save"});
    next.errorLine();
    lock.reset();
    next.line();
    EXPECT_EQ(next.line(), "ready");
    EXPECT_EQ(next.finish(SIGTERM), 0);
}

// The control socket end to end: a device attached with its memory is
// listed, saved on request and at the end; one detached is gone.
TEST(TrelsimTest, ControlSocketAttachesDetachesAndSaves) {
    testcommon::TemporaryDirectory directory("trelsim-control");
    const std::string bus = directory.path() + "/bus.json";
    WriteFile(bus, R"({"devices": [{"rom": "0C5A3B2C1D0E0F"}]})");
    const std::string control = directory.path() + "/control.sock";
    Trelsim trelsim({"--bus", bus, "--socket", directory.path() + "/port.sock", "--control", control, "--save"});
    trelsim.line();
    ASSERT_EQ(trelsim.line(), "control " + control);
    ASSERT_EQ(trelsim.line(), "ready");
    test::ControlClient client(control);
    const std::string attached = R"({"op": "attach", "device": {"rom": "06A1B2C3D4E5F6", "memory": "C0FFEE"}})";
    EXPECT_EQ(client.request(attached), R"({"ok":true,"rom":"06A1B2C3D4E5F63C"})");
    EXPECT_EQ(client.request(R"({"op": "alarm", "rom": "06A1B2C3D4E5F63C", "on": true})"),
              R"({"ok":true,"rom":"06A1B2C3D4E5F63C","alarm":true})");
    EXPECT_EQ(client.request(R"({"op": "save"})"), R"({"ok":true,"path":")" + bus + R"("})");
    const nlohmann::json saved = nlohmann::json::parse(ReadFile(bus));
    ASSERT_EQ(saved["devices"].size(), 2u);
    EXPECT_EQ(saved["devices"][1]["memory"], "C0FFEE");
    EXPECT_EQ(saved["devices"][1]["alarm"], true);
    EXPECT_EQ(client.request(R"({"op": "detach", "rom": "0C5A3B2C1D0E0F"})"), R"({"ok":true,"rom":"0C5A3B2C1D0E0FB5"})");
    EXPECT_EQ(client.request(R"({"op": "devices"})"),
              R"({"ok":true,"devices":[{"rom":"06A1B2C3D4E5F63C","alarm":true}]})");
    EXPECT_EQ(trelsim.finish(SIGTERM), 0);
    EXPECT_EQ(nlohmann::json::parse(ReadFile(bus))["devices"].size(), 1u);
}

}  // namespace
}  // namespace trelsim
