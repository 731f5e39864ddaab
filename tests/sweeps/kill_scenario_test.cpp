// Changes killed part-way: the ravo tool writes or removes a large file on a
// virtual bus served in this process and is killed with SIGKILL at the
// start of a chosen bus transaction. Afterwards `ravo check` finds nothing
// but pages marked used that nothing reaches, `ravo check --repair` frees
// them, and the files read as before the repair.
//
// The transactions are every one of the change's last ones, where it writes
// its directory packet and bitmap, and a few chosen at random (seeded) among
// all of them; RAVO_KILL_RUNS=n adds n more random ones per change.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>

#include "triggered_bus.h"
#include "tests/common/temporary_directory.h"
#include "tests/support/run_tool.h"

namespace sweeps {
namespace {

constexpr char kDevice[] = "0C";  // 256 pages, bitmap file in pages 1 and 2
constexpr int kLastTransactions = 8;
constexpr int kRandomTransactions = 2;

// A virtual bus on a socket whose one device counts resets and can have a
// process killed at one of them.
class KillableBus {
  public:
    KillableBus(const trelsim::BusDescription &description, const std::string &socket) : bus_(description, socket) {}

    int64_t resets() {
        int64_t count = 0;
        bus_.withTrigger([&](FaultTrigger &trigger) { count = trigger.resets(); });
        return count;
    }
    // At the reset `at` resets from now the process victim() names is killed.
    void killAt(int64_t at) {
        bus_.withTrigger([&](FaultTrigger &trigger) {
            trigger.armAtReset(at, [this](trelsim::ModelDevice &) {
                const pid_t victim = victim_.load();
                if (victim > 0) ::kill(victim, SIGKILL);
            });
        });
    }
    void setVictim(pid_t pid) { victim_.store(pid); }
    trelsim::BusDescription snapshot() const { return bus_.snapshot(); }

  private:
    TriggeredBus bus_;
    std::atomic<pid_t> victim_{0};
};

// Runs the tool on the bus and waits for it; true when SIGKILL ended it.
bool RunUntilKilled(KillableBus &bus, const std::vector<std::string> &args) {
    // Made before the fork: the child of a process with threads (the bus's
    // server) must not allocate, or it may wait for a lock no thread frees.
    std::vector<char *> argv{const_cast<char *>(RAVO_TOOL_PATH)};
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(RAVO_TOOL_PATH, argv.data());
        ::_exit(127);
    }
    bus.setVictim(child);
    int status = 0;
    ::waitpid(child, &status, 0);
    bus.setVictim(0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct Change {
    const char *name;
    std::vector<std::string> args;  // after --device SOCKET
};

class KillScenarioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(directory_.path().empty());
        socket_ = directory_.path() + "/port.sock";
        big_ = directory_.path() + "/big.bin";
        std::ofstream out(big_, std::ios::binary);
        for (int i = 0; i < 600; ++i) out.put(static_cast<char>(i * 13));  // 22 pages
    }

    std::vector<std::string> tool(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--device", socket_});
        return args;
    }
    // The tool's JSON document; expectedStatus -1 takes any exit status.
    nlohmann::json json(std::vector<std::string> args, int expectedStatus) {
        args.insert(args.begin(), "--json");
        const ToolRun run = RunTool(tool(args));
        if (expectedStatus >= 0) {
            EXPECT_EQ(run.status, expectedStatus) << run.err;
        }
        return run.out.empty() ? nlohmann::json() : nlohmann::json::parse(run.out, nullptr, false);
    }

    // A formatted device holding /OLD.2 (22 pages) and /SUB/IN.1.
    trelsim::BusDescription startingBus() {
        trelsim::BusDescription description;
        trelsim::DeviceSpec device;
        device.rom = {0x0C, 0x4B, 0x49, 0x4C, 0x4C, 0x00, 0x01, 0};
        description.devices.push_back({device, {}});
        description.devices[0].deviceSpec.rom[7] = trelsim::RomCrc8(device.rom.data(), 7);
        KillableBus bus(description, socket_);
        for (const auto &args : std::vector<std::vector<std::string>>{{"--yes", "format", kDevice},
                                                                      {"put", kDevice, "/OLD.2", big_},
                                                                      {"mkdir", kDevice, "/SUB"},
                                                                      {"put", kDevice, "/SUB/IN.1", big_}}) {
            const ToolRun run = RunTool(tool(args));
            EXPECT_EQ(run.status, 0) << run.err;
        }
        return bus.snapshot();
    }

    testcommon::TemporaryDirectory directory_{"ravo-kill"};
    std::string socket_, big_;
};

std::vector<int64_t> KillPoints(int64_t resets, std::mt19937 &random) {
    std::set<int64_t> points;
    for (int64_t at = std::max<int64_t>(0, resets - kLastTransactions); at < resets; ++at) points.insert(at);
    const char *more = std::getenv("RAVO_KILL_RUNS");
    const int extra = kRandomTransactions + (more != nullptr ? std::atoi(more) : 0);
    std::uniform_int_distribution<int64_t> anywhere(0, resets - 1);
    for (int i = 0; i < extra; ++i) points.insert(anywhere(random));
    return {points.begin(), points.end()};
}

TEST_F(KillScenarioTest, CheckFindsAndRepairsWhatAKilledChangeLeaked) {
    const trelsim::BusDescription start = startingBus();
    const Change changes[] = {
        {"put", {"put", kDevice, "/BIG.1", big_}},
        {"rm", {"rm", kDevice, "/OLD.2"}},
    };
    std::mt19937 random(20);
    int killed = 0, leaking = 0;
    std::size_t mostLeaked = 0;
    for (const Change &change : changes) {
        int64_t resets = 0;
        {
            KillableBus bus(start, socket_);
            const int64_t before = bus.resets();
            ASSERT_EQ(RunTool(tool(change.args)).status, 0) << change.name;
            resets = bus.resets() - before;
        }
        for (const int64_t at : KillPoints(resets, random)) {
            SCOPED_TRACE(std::string(change.name) + " killed at transaction " + std::to_string(at) + " of " +
                         std::to_string(resets));
            KillableBus bus(start, socket_);
            bus.killAt(at);
            if (!RunUntilKilled(bus, tool(change.args))) continue;
            bus.killAt(-1);
            ++killed;
            const nlohmann::json found = json({"check", kDevice}, -1);
            ASSERT_TRUE(found.is_object());
            for (const auto &problem : found["problems"]) EXPECT_EQ(problem["kind"], "leaked") << problem.dump();
            if (found["leaked"].empty()) {
                EXPECT_TRUE(found["sound"]);
                continue;
            }
            ++leaking;
            mostLeaked = std::max(mostLeaked, found["leaked"].size());
            const nlohmann::json tree = json({"tree", kDevice}, 0);
            const nlohmann::json repaired = json({"check", kDevice, "--repair"}, 0);
            EXPECT_EQ(repaired["repair"]["freed"], found["leaked"].size());
            EXPECT_TRUE(repaired["sound"]);
            EXPECT_TRUE(json({"check", kDevice}, 0)["sound"]);
            EXPECT_EQ(json({"tree", kDevice}, 0), tree) << "the repair changed the files";
        }
    }
    RecordProperty("changes_killed", killed);
    RecordProperty("changes_that_leaked", leaking);
    RecordProperty("most_pages_leaked", static_cast<int>(mostLeaked));
    EXPECT_GT(killed, 0);
    EXPECT_GT(leaking, 0) << "no kill fell between a change's directory and bitmap writes";
}

}  // namespace
}  // namespace sweeps
