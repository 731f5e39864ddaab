// The user guide lists every result code with the tool's text for it.
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "result_texts.h"

namespace {

// Rows of the guide's table: | code | name | meaning |
std::map<int, std::string> DocumentedCodes() {
    std::ifstream in(RAVO_SOURCE_DIR "/docs/result-codes.md");
    std::map<int, std::string> codes;
    std::regex row(R"(^\|\s*(-?\d+)\s*\|\s*`?([A-Z_]*)`?\s*\|\s*(.+?)\s*\|\s*$)");
    std::string line;
    while (std::getline(in, line)) {
        std::smatch match;
        if (std::regex_match(line, match, row)) codes[std::stoi(match[1])] = match[3];
    }
    return codes;
}

TEST(ResultCodesDoc, ListsEveryCodeWithTheToolsText) {
    std::map<int, std::string> documented = DocumentedCodes();
    std::size_t count = 0;
    const ravo_tool::ResultText *texts = ravo_tool::ResultTexts(&count);
    EXPECT_EQ(documented.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        auto found = documented.find(texts[i].code);
        ASSERT_NE(found, documented.end()) << "code " << texts[i].code << " is not in docs/result-codes.md";
        EXPECT_EQ(found->second, texts[i].text) << "code " << texts[i].code;
    }
}

}  // namespace
