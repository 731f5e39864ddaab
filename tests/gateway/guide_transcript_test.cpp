// The guide's session with mosquitto_sub and mosquitto_rr shows what they
// print: its gateway is started on the example bus behind the test's broker,
// and every other "$ " command of the transcript, run in a shell against
// that broker, prints the lines shown after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "gateway_fixture.h"
#include "gateway_process.h"
#include "tests/support/doc_transcript.h"

namespace gatewaytest {
namespace {

using testcommon::TranscriptOf;
using Example = testcommon::TranscriptStep;

std::string Replaced(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string RunInShell(const std::string &command) {
    std::FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
    std::string output;
    char buffer[256];
    for (size_t got; pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    if (pipe != nullptr) ::pclose(pipe);
    return output;
}

class GuideTranscript : public GatewayFixture {};

TEST_F(GuideTranscript, ShowsWhatTheClientsPrint) {
    for (const char *program : {"mosquitto_sub", "mosquitto_rr"})
        if (RunInShell(std::string("command -v ") + program).empty()) GTEST_SKIP() << program << " is not installed";
    StartBroker();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::vector<Example> examples =
        TranscriptOf(RAVO_SOURCE_DIR "/docs/guide.md", "### A session with mosquitto_sub and mosquitto_rr");
    ASSERT_GE(examples.size(), 4u);
    const std::string host = "-h 127.0.0.1 -p " + std::to_string(broker->port());

    // The first command starts the gateway in the background.
    ASSERT_EQ(examples[0].command.back(), '&');
    std::vector<std::string> arguments;
    std::istringstream words(Replaced(examples[0].command.substr(0, examples[0].command.size() - 1),
                                      "mqtt://localhost", broker->url()));
    for (std::string word; words >> word;)
        arguments.push_back(word == "ravo"                      ? std::string(RAVO_TOOL_PATH)
                            : word == "examples/demo-bus.json" ? std::string(RAVO_SOURCE_DIR "/examples/demo-bus.json")
                                                               : word);
    GatewayProcess gatewayProcess(arguments);
    ASSERT_TRUE(Watcher().Subscribe("ravo/demo/devices"));
    ASSERT_TRUE(Watcher().WaitForLatest("ravo/demo/devices", [](const ReceivedMessage &m) { return m.Json().size() == 5; }, 10s))
        << gatewayProcess.Log();

    for (size_t i = 1; i < examples.size(); ++i) {
        SCOPED_TRACE(examples[i].command);
        EXPECT_EQ(RunInShell(Replaced(examples[i].command, "-h localhost", host)), examples[i].output);
    }
}

}  // namespace
}  // namespace gatewaytest
