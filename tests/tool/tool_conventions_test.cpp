// The conventions of the ravo tool as a command-line program: its version,
// its help, suggestions for a mistyped command, failures as one JSON
// document, output that cannot be written, and progress on standard error.
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/run_tool.h"
#include "tests/common/temporary_directory.h"

namespace {

// Gives each test its own copy of the demo bus in a temporary directory. Tests that need a bus go
// through Ravo(); those that check only the command line call RunTool directly.
class ToolConventionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With an empty path bus_ would be /bus.json in the root directory. A fatal failure in
        // SetUp also keeps the test body from running.
        ASSERT_FALSE(directory_.empty());
        std::ifstream demo(RAVO_SOURCE_DIR "/examples/demo-bus.json");
        std::ofstream(bus_) << demo.rdbuf();
    }
    // The bus goes in front of the arguments, so a test can add further global options before its
    // command: {"--json", "cat"} runs as --virtual BUS --json cat.
    ToolRun Ravo(std::vector<std::string> args, const RunSetting &setting = {}) {
        args.insert(args.begin(), {"--virtual", bus_});
        return RunTool(args, "", setting);
    }

    // Members are initialised in the order they are declared: directory_ reads workspace_, and
    // bus_ reads directory_, so this order must stay.
    testcommon::TemporaryDirectory workspace_{"ravo-conventions-test"};
    const std::string directory_ = workspace_.path();
    const std::string bus_ = directory_ + "/bus.json";
};

TEST_F(ToolConventionsTest, VersionAndHelp) {
    ToolRun version = RunTool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("ravo [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
    ToolRun versions = Ravo({"version"});
    // substr(5) drops "ravo " and keeps the newline: from "ravo 1.2.3\n" it leaves "1.2.3\n", so
    // the first line must be "ravo     1.2.3" and nothing more. rfind with position 0 tests for a
    // prefix.
    EXPECT_EQ(versions.out.rfind("ravo     " + version.out.substr(5), 0), 0u) << versions.out;

    ToolRun help = RunTool({"help"});
    EXPECT_EQ(help.status, 0);
    for (const char *part : {"Examples:", "Environment:", "RAVO_COM<n>", "Exit status:", "  2  Bad usage", "format",
                             "append"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
    }
    // A command's help, asked either way, lists the global options and examples.
    for (const std::vector<std::string> &ask : {std::vector<std::string>{"help", "put"}, {"put", "--help"}}) {
        ToolRun put = RunTool(ask);
        EXPECT_EQ(put.status, 0) << ask[0];
        for (const char *part : {"Usage: ravo put", "LOCALFILE", "Global options", "--virtual FILE", "--quiet",
                                 "ravo put 06 /NOTE.1 note.txt"}) {
            EXPECT_NE(put.out.find(part), std::string::npos) << ask[0] << ": " << part << "\n" << put.out;
        }
    }
}

// The driver the tool takes, as version and adapter name it: the fast driver
// by default, the serial driver when asked for or when the fast one is not
// installed beside the library (here a copy of the library with only the
// serial driver next to it).
TEST_F(ToolConventionsTest, DriverTakenIsNamed) {
    const std::string serialOnly = directory_ + "/serial-only";
    std::filesystem::create_directory(serialOnly);
    // The copy is named by its soname, the name under which the dynamic loader looks for the
    // library in LD_LIBRARY_PATH.
    std::filesystem::copy_file(RAVO_API_LIBRARY, serialOnly + "/" RAVO_API_SONAME);
    std::filesystem::copy_file(RAVO_SERIAL_DRIVER, serialOnly + "/libravoser.so");
    RunSetting withoutFastDriver;
    withoutFastDriver.environment = {{"LD_LIBRARY_PATH", serialOnly}};

    const struct {
        const char *what;
        std::vector<std::string> options;
        RunSetting setting;
        const char *version, *adapter;
    } cases[] = {
        {"default", {}, {}, "type     5 (ravoact)", "driver      ravoact (port type 5)"},
        {"--type 1", {"--type", "1"}, {}, "type     1 (ravoser)", "driver      ravoser (port type 1)"},
        {"no fast driver", {}, withoutFastDriver, "type     1 (ravoser)", "driver      ravoser (port type 1)"},
    };
    for (const auto &c : cases) {
        // Each case runs twice, as version and adapter word the same driver differently. The
        // options go before the command, as in --type 1 adapter.
        for (const auto &[command, expected] : {std::pair{"version", c.version}, std::pair{"adapter", c.adapter}}) {
            std::vector<std::string> args = c.options;
            args.push_back(command);
            ToolRun run = Ravo(args, c.setting);
            EXPECT_EQ(run.status, 0) << c.what << ", " << command << ": " << run.err;
            EXPECT_NE(run.out.find(expected), std::string::npos) << c.what << ", " << command << "\n" << run.out;
        }
    }
}

// The first three are one letter away from a command: "lss" has one too many, "dumb" a wrong one,
// "formt" one too few. "frobnicate" is near none, so the message points to the help instead. The
// whole of standard error is compared, so nothing else may be printed there, even with --json.
TEST_F(ToolConventionsTest, MistypedCommandsAreNamedWithTheNearestOne) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"lss", "06"}, "ravo: unknown command 'lss'; did you mean 'ls'?\n"},
        {{"--json", "dumb", "06"}, "ravo: unknown command 'dumb'; did you mean 'dump'?\n"},
        {{"help", "formt"}, "ravo: unknown command 'formt'; did you mean 'format'?\n"},
        {{"frobnicate"}, "ravo: unknown command 'frobnicate'; \"ravo help\" lists the commands\n"},
    };
    for (const Case &c : cases) {
        ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, 2) << c.args[0];
        EXPECT_EQ(run.err, c.message);
    }
}

// With --json a failure is one document on standard output as well.
TEST_F(ToolConventionsTest, FailuresWithJsonAreOneDocument) {
    ToolRun failed = Ravo({"--json", "cat", "06", "/GONE.1"});
    EXPECT_EQ(failed.status, 1);
    // parse() throws on anything after the first document, so this also checks that standard
    // output holds nothing else.
    nlohmann::json error = nlohmann::json::parse(failed.out)["error"];
    EXPECT_EQ(error["code"], -6);
    EXPECT_EQ(error["text"], "name not in the directory");
    EXPECT_EQ(error["what"], "opening /GONE.1");
    // Standard error still gets the plain line, made of the same three values: what, text and
    // code.
    EXPECT_EQ(failed.err, "ravo: opening /GONE.1 failed: name not in the directory (-6)\n");

    // A device that is not on the bus has no result code to report, so the text alone carries the
    // reason; the status is 1 as for other failed operations.
    ToolRun missing = Ravo({"--json", "info", "77"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(nlohmann::json::parse(missing.out)["error"]["code"].is_null());
    EXPECT_EQ(nlohmann::json::parse(missing.out)["error"]["text"], "no device 77 on the bus");

    // "ZZ" is refused as bad usage, hence status 2 instead of 1, but the failure is still written
    // as JSON.
    ToolRun usage = Ravo({"--json", "info", "ZZ"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(nlohmann::json::parse(usage.out)["error"]["what"], "reading the command line");
}

// Standard output that cannot take the output: status 1 and the reason.
TEST_F(ToolConventionsTest, OutputThatCannotBeWrittenFails) {
    RunSetting full;
    // Every write to /dev/full fails with ENOSPC, which stands in for a full disk.
    full.stdoutPath = "/dev/full";
    RunSetting closed;
    // Writing to a pipe without a reader raises SIGPIPE, whose default action ends the process
    // without a message. The expected status and text therefore need the tool to get EPIPE back
    // from the write and report it.
    closed.stdoutClosedPipe = true;
    struct Case {
        const char *name;
        const RunSetting &setting;
        const char *reason;
    } cases[] = {{"full disk", full, "No space left on device"}, {"closed pipe", closed, "Broken pipe"}};
    for (const Case &c : cases) {
        // Three kinds of output are tried: a listing, a file's content and a JSON document. Each
        // must end with the same single line on standard error.
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"list"}, {"cat", "06", "/INFO.1"}, {"--json", "tree", "06"}}) {
            ToolRun run = Ravo(args, c.setting);
            EXPECT_EQ(run.status, 1) << c.name << " " << args[0];
            EXPECT_EQ(run.err, std::string("ravo: writing standard output failed: ") + c.reason + "\n")
                << c.name << " " << args[0];
        }
    }
}

// Standard error here is no terminal: progress only where --progress asks.
TEST_F(ToolConventionsTest, ProgressOnlyWhereAskedForOffATerminal) {
    // The run without --progress serves as the baseline: its standard error must be empty, and its
    // standard output is compared with that of the second run below.
    ToolRun quiet = Ravo({"dump", "0C"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    ToolRun shown = Ravo({"--progress", "dump", "0C"});
    EXPECT_EQ(shown.status, 0);
    // Only the text up to the last comma is compared; what follows it is left open. The count must
    // reach the total, 256 of 256, so the final state has to be printed as well.
    EXPECT_NE(shown.err.find("reading 0C102030405060CD: 256 of 256 pages, "), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.find('\r'), std::string::npos) << "lines of their own, nothing drawn over";
    // Progress must not leak into the dump, or redirected output would change with the option.
    EXPECT_EQ(shown.out, quiet.out);
    // The search for devices reports progress too, counted in devices found instead of pages; the
    // demo bus gives 5.
    ToolRun search = Ravo({"--progress", "list"});
    EXPECT_NE(search.err.find("searching the bus: 5 devices found, "), std::string::npos) << search.err;
}

}  // namespace
