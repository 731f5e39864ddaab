// The lists of result texts in the tree are the ones the tool's tables
// write: the user guide's list of codes and messages, and the Python
// package's texts. After a change of the texts, "cmake --build build
// --target result-texts" writes them anew.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "result_texts.h"
#include "result_texts_docs.h"

namespace {

std::string ReadSource(const char *path) {
    std::ifstream in(std::string(RAVO_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ResultTextsLists, AreWhatTheTablesWrite) {
    EXPECT_EQ(ReadSource("docs/result-codes.md"), ravo_tool::ResultCodesMarkdown())
        << "docs/result-codes.md is out of date: cmake --build build --target result-texts";
    EXPECT_EQ(ReadSource("python/ravo/_texts.py"), ravo_tool::PythonTextsModule())
        << "python/ravo/_texts.py is out of date: cmake --build build --target result-texts";
}

// A narrower meaning is a part of the code's text, and every cause's fields
// are filled.
TEST(ResultTextsLists, MeaningsArePartsOfTheTextsAndCausesFillTheirFields) {
    std::size_t count = 0;
    const ravo_tool::LayerMeaning *meanings = ravo_tool::LayerMeanings(&count);
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t code = meanings[i].code == 0 ? -1 : meanings[i].code;  // a failed start: 0 or -1
        EXPECT_NE(std::string(ravo_tool::ResultTextOf(code)).find(meanings[i].text), std::string::npos)
            << meanings[i].code << " " << meanings[i].text;
    }
    EXPECT_EQ(ravo_tool::CauseText(ravo_tool::Cause::PortBusyHolder,
                                   {{"pid", "42"}, {"program", "term"}, {"path", "/dev/ttyUSB0"}}),
              "port busy: process 42 (term) holds /dev/ttyUSB0");
}

}  // namespace
