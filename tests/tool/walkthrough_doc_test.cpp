// docs/walkthrough.md shows the tool's output as it is: every "$ " command
// of its examples, run in order on a copy of the example bus, prints the
// lines shown after it.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/temporary_directory.h"
#include "tests/support/doc_transcript.h"

namespace {

using Example = testcommon::TranscriptStep;

// The command in a shell in directory, with `ravo` the tool on bus.json
// there, as the walkthrough's alias makes it; standard output and error.
std::string RunInShell(const std::string &directory, const std::string &command) {
    const std::string script = directory + "/example.sh";
    std::ofstream(script) << "cd '" << directory << "' || exit 1\n"
                          << "ravo() { '" RAVO_TOOL_PATH "' --virtual bus.json \"$@\"; }\n"
                          << command << "\n";
    std::FILE *pipe = ::popen(("sh '" + script + "' 2>&1").c_str(), "r");
    std::string output;
    char buffer[256];
    for (std::size_t got; pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    if (pipe != nullptr) ::pclose(pipe);
    return output;
}

TEST(WalkthroughDoc, ShowsWhatTheToolPrints) {
    testcommon::TemporaryDirectory directory("ravo-walkthrough-test");
    ASSERT_FALSE(directory.path().empty());
    std::ifstream demo(RAVO_SOURCE_DIR "/examples/demo-bus.json");
    std::ofstream(directory.path() + "/bus.json") << demo.rdbuf();
    const std::vector<Example> examples = testcommon::TranscriptOf(RAVO_SOURCE_DIR "/docs/walkthrough.md");
    ASSERT_GE(examples.size(), 8u);
    for (const Example &example : examples) {
        EXPECT_EQ(RunInShell(directory.path(), example.command), example.output) << example.command;
    }
}

}  // namespace
