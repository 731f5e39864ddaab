// Runs of the tool that save a virtual bus (--virtual BUS --save) take turns
// on the description: started at once, each one's change survives; with
// --no-wait a run fails at once while another holds the description.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/run_tool.h"
#include "sim/description_lock.h"
#include "tests/common/temporary_directory.h"

namespace {

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SaveLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(directory_.path().empty());
        std::ofstream(bus_) << ReadFile(RAVO_SOURCE_DIR "/examples/demo-bus.json");
    }

    testcommon::TemporaryDirectory directory_{"ravo-save-lock"};
    const std::string bus_ = directory_.path() + "/bus.json";
};

// Nine runs started at once each write a file to the 256-page NVRAM device;
// afterwards all nine are in the description.
TEST_F(SaveLockTest, NineRunsAtOnceKeepEveryFile) {
    constexpr int kRuns = 9;
    std::vector<ToolRun> runs(kRuns);
    std::vector<std::thread> threads;
    for (int n = 1; n <= kRuns; ++n)
        threads.emplace_back([this, n, &runs] {
            runs[n - 1] = RunTool({"--virtual", bus_, "--save", "put", "0C", "/F" + std::to_string(n) + ".1"},
                                  "file " + std::to_string(n) + "\n");
        });
    for (std::thread &thread : threads) thread.join();
    for (int n = 1; n <= kRuns; ++n) {
        SCOPED_TRACE("run " + std::to_string(n));
        EXPECT_EQ(runs[n - 1].status, 0) << runs[n - 1].err;
        const ToolRun cat = RunTool({"--virtual", bus_, "cat", "0C", "/F" + std::to_string(n) + ".1"});
        EXPECT_EQ(cat.status, 0) << cat.err;
        EXPECT_EQ(cat.out, "file " + std::to_string(n) + "\n");
    }
}

// While another process holds the description, a saving run with --no-wait
// fails at once and names it; a run that does not save is not held up.
TEST_F(SaveLockTest, NoWaitFailsWhileAnotherRunHoldsTheDescription) {
    const trelsim::DescriptionLock held(bus_, {false, nullptr, nullptr});
    ASSERT_TRUE(held.held());
    const ToolRun refused = RunTool({"--virtual", bus_, "--save", "--no-wait", "format", "--yes", "0C"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("ravo: " + bus_ + ": the bus description is in use by process " +
                               std::to_string(::getpid())),
              std::string::npos)
        << refused.err;
    const ToolRun reading = RunTool({"--virtual", bus_, "list"});
    EXPECT_EQ(reading.status, 0) << reading.err;
    EXPECT_EQ(RunTool({"--virtual", bus_, "--no-wait", "list"}).status, 2) << "--no-wait needs --save";
}

}  // namespace
