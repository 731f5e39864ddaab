// `ravo gateway` as the program a service manager runs, and `ravo --remote`
// through it: for the walkthrough's commands, a run through the gateway
// prints on standard output and standard error what a local run prints on
// the same bus, and ends with the same status. Two virtual buses are served
// from the example description: one the local runs use, one behind the
// gateway; each command runs on both in turn.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

#include "gateway_fixture.h"
#include "gateway_process.h"
#include "served_bus.h"
#include "sim/bus_description.h"
#include "tests/support/run_tool.h"

namespace gatewaytest {
namespace {

// One command as typed after the program's name, without the option that says which bus it goes
// to; the test puts that in front.
struct Row {
    std::vector<std::string> arguments;
    std::string input;  // standard input
};

// Holds two buses served in the test's process and the gateway as a separate process on the
// second. The gateway is not started by SetUp, because the tests differ in its options and one
// does without it.
class RemoteTool : public GatewayFixture {
  protected:
    void SetUp() override {
        StartBroker();
        if (IsSkipped() || HasFatalFailure()) return;
        // Both buses are made from one loaded description, so they start out equal and a
        // difference in output comes from the way the command took.
        const trelsim::BusDescription demo = trelsim::LoadBusDescription(RAVO_SOURCE_DIR "/examples/demo-bus.json");
        local = std::make_unique<ServedBus>(demo);
        remote = std::make_unique<ServedBus>(demo);
    }
    void TearDown() override {
        // The process is ended while its broker and its bus are still there: the fixture is torn
        // down after it, and the buses go later still, with the members.
        gatewayProcess.reset();
        GatewayFixture::TearDown();
    }

    // `ravo gateway` on the remote bus, once it shows its devices.
    void StartToolGateway(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {RAVO_TOOL_PATH, "--device", remote->socket(), "gateway", "--broker",
                                              broker->url(), "--name", "walk", "--interval", "100"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        gatewayProcess = std::make_unique<GatewayProcess>(arguments);
        // This gateway is named walk, so its topics are subscribed to here by hand.
        ASSERT_TRUE(Watcher().Subscribe("ravo/walk/#"));
        ASSERT_TRUE(Watcher().WaitForLatest(
            "ravo/walk/devices", [](const ReceivedMessage &m) { return m.Json().size() == 5; }, 10s))
            << gatewayProcess->Log();
    }
    // The broker's URL followed by the topic prefix and the gateway's name, the form --remote asks
    // for.
    std::string RemoteUrl() const { return broker->url() + "/ravo/walk"; }

    std::unique_ptr<ServedBus> local, remote;
    std::unique_ptr<GatewayProcess> gatewayProcess;
    testcommon::TemporaryDirectory files{"ravo-remote-files"};
};

// No expected output is written down; the local run supplies it. The rows form one session: both
// buses take the same changes in turn, so a row depends on those before it and the order has to be
// kept.
TEST_F(RemoteTool, TheWalkthroughPrintsTheSameThroughTheGateway) {
    StartToolGateway({"--allow-writes"});
    const std::string note = files.path() + "/note.txt";
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a command reads it.
    std::ofstream(note) << "first note\n";
    // Some rows lean on earlier ones: NOTE.1 is made from the file, replaced with --force from
    // standard input, then put once more without --force for the refusal of a name that is taken.
    // LOG.100 is appended to before it is removed, and NEW is made before it is removed.
    const Row rows[] = {
        {{"list"}, ""},
        {{"list", "--family", "13"}, ""},
        {{"list", "--alarm"}, ""},
        {{"info", "13"}, ""},
        {{"ls", "06"}, ""},
        {{"ls", "13"}, ""},
        {{"ls", "06", "/LOGS"}, ""},
        {{"ls", "1A"}, ""},
        {{"tree", "06"}, ""},
        {{"cat", "06", "/INFO.1"}, ""},
        {{"put", "06", "/NOTE.1", note}, ""},
        {{"tree", "06"}, ""},
        {{"append", "13", "/LOG.100", note}, ""},
        {{"ls", "13"}, ""},
        {{"dump", "06", "--pages", "0"}, ""},
        {{"dump", "13", "--status"}, ""},
        {{"dump", "1A", "--pages", "1-2"}, ""},
        {{"put", "--force", "06", "/NOTE.1"}, "second note\n"},
        {{"cat", "06", "/NOTE.1"}, ""},
        {{"rm", "13", "/LOG.100"}, ""},
        {{"mkdir", "06", "/NEW"}, ""},
        {{"rmdir", "06", "/NEW"}, ""},
        // The failures of the walkthrough, and more.
        {{"cat", "06", "/GONE.1"}, ""},
        {{"info", "77"}, ""},
        {{"put", "06", "/NOTE.1", note}, ""},
        {{"ls", "01"}, ""},
        {{"dump", "06", "--pages", "20"}, ""},
        {{"ls", "06", "/TOOLONG"}, ""},
        {{"info", "0"}, ""},
        {{"rm", "06", "/LOGS"}, ""},
        // For scripts.
        {{"--json", "list"}, ""},
        {{"--json", "info", "06"}, ""},
        {{"--json", "tree", "06"}, ""},
        {{"--json", "cat", "06", "/NOTE.1"}, ""},
        {{"--json", "dump", "1A", "--pages", "1"}, ""},
        {{"--json", "cat", "06", "/GONE.1"}, ""},
    };
    for (const Row &row : rows) {
        std::string shown;
        for (const std::string &word : row.arguments) shown += " " + word;
        SCOPED_TRACE("ravo" + shown);
        // The two command lines differ just in the option at their head; arguments and standard
        // input are the same.
        std::vector<std::string> here = {"--device", local->socket()}, there = {"--remote", RemoteUrl()};
        here.insert(here.end(), row.arguments.begin(), row.arguments.end());
        there.insert(there.end(), row.arguments.begin(), row.arguments.end());
        // The local run works on its own bus, so the change it makes is not there yet when the
        // gateway gets the same command.
        const ToolRun expected = RunTool(here, row.input);
        const ToolRun got = RunTool(there, row.input);
        // Standard error is compared to the letter as well, so failures have to be worded the same
        // way through the gateway as on a local port.
        EXPECT_EQ(got.out, expected.out);
        EXPECT_EQ(got.err, expected.err);
        EXPECT_EQ(got.status, expected.status);
    }
}

TEST_F(RemoteTool, ChangesThroughAReadOnlyGatewayAreRefused) {
    // Started without --allow-writes, so the refusal comes from the gateway; the tool passes on
    // its reason, with the request and the gateway named in front.
    StartToolGateway();
    const ToolRun run = RunTool({"--remote", RemoteUrl(), "mkdir", "06", "/NEW"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ravo: the request mkdir to the gateway ravo/walk failed: mkdir changes a device, and this "
                       "gateway was started without --allow-writes\n");
}

// No gateway runs in this test: the broker is enough, as the cases fail before a request could be
// answered.
TEST_F(RemoteTool, WhatCannotRunThroughAGatewayIsSaidSo) {
    const std::string url = broker->url() + "/ravo/nowhere";
    // Status 2 goes with a command line that cannot be used as given, such as a command that has
    // no remote form or two options that exclude each other. Status 1 goes with a usable one that
    // failed on the way: no such gateway, or no broker listening.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    } const cases[] = {
        {{"--remote", url, "ls", "06"}, 1, "ravo: no gateway ravo/nowhere is known to the broker at 127.0.0.1:" +
                                               std::to_string(broker->port()) + "\n"},
        {{"--remote", url, "mv", "06", "/A.1", "B.1"}, 2,
         "ravo: mv does not run through --remote; the commands that do are list, ls, tree, cat, put, append, rm, "
         "mkdir, rmdir, info and dump\n"},
        {{"--remote", url, "--device", "/dev/null", "ls", "06"}, 2,
         "ravo: --device names a port of this host; with --remote the gateway's host has the port\n"},
        {{"--remote", broker->url(), "ls", "06"}, 2,
         "ravo: --remote: give mqtt://HOST[:PORT]/PREFIX/NAME, the gateway's topic prefix and name\n"},
        {{"--remote", "mqtt://127.0.0.1:1/ravo/x", "ls", "06"}, 1,
         "ravo: no connection to the broker at 127.0.0.1:1: Connection refused\n"},
        {{"--remote-username", "u", "ls", "06"}, 2, "ravo: --remote-username needs --remote\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        // Nothing may reach standard output, where a script would take it for a result.
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(RemoteTool, TheGatewayEndsCleanlyOnSigtermAndSaysWhyItCannotStart) {
    StartToolGateway();
    // SIGTERM is how a service manager ends the program; it has to count as a normal end, with
    // status 0.
    gatewayProcess->Signal(SIGTERM);
    EXPECT_EQ(gatewayProcess->Wait(), 0) << gatewayProcess->Log();
    // Read from the broker after the process has ended, so the state outlives the gateway that
    // published it.
    EXPECT_TRUE(Watcher().WaitForLatest("ravo/walk/state", [](const ReceivedMessage &m) { return m.payload == "offline"; }));
    EXPECT_NE(gatewayProcess->Log().find("gateway ravo/walk stopped"), std::string::npos) << gatewayProcess->Log();

    // The three starts below have to fail and return by themselves, since RunTool waits for the
    // result and a gateway that did start would go on running.
    const ToolRun badUrl = RunTool({"--device", remote->socket(), "gateway", "--broker", "http://broker"});
    EXPECT_EQ(badUrl.status, 2);
    EXPECT_EQ(badUrl.err, "ravo: broker URL: give mqtt://HOST[:PORT] or mqtts://HOST[:PORT]\n");
    // The file none is never made in the temporary directory. Just its path is looked for in the
    // message, which leaves the rest of the wording free.
    const ToolRun noPassword = RunTool({"--device", remote->socket(), "gateway", "--broker", broker->url(),
                                        "--username", "u", "--password-file", files.path() + "/none"});
    EXPECT_EQ(noPassword.status, 1);
    EXPECT_NE(noPassword.err.find(files.path() + "/none"), std::string::npos) << noPassword.err;
    // The name becomes one level of the gateway's topics, and the slash in a/b would make it two.
    const ToolRun badName = RunTool({"--device", remote->socket(), "gateway", "--broker", broker->url(), "--name", "a/b"});
    EXPECT_EQ(badName.status, 1);
    EXPECT_NE(badName.err.find("the gateway's name"), std::string::npos) << badName.err;
}

}  // namespace
}  // namespace gatewaytest
