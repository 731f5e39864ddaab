// The generated files in the tree are what the client's tables write: the
// user guide's list of codes, kinds and messages, and the Python package's
// texts, vocabulary and records (laid out from ravoapi.h). After a change of
// the tables or of the header, "cmake --build build --target result-texts"
// writes them anew.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ravo_client/errors.h"
#include "ravo_client/generated_files.h"
#include "ravo_client/result_texts.h"
#include "ravo_client/vocabulary.h"

namespace {

std::string ReadSource(const std::string &path) {
    std::ifstream in(std::string(RAVO_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GeneratedFiles, AreWhatTheTablesWrite) {
    for (const ravo_client::GeneratedFile &file : ravo_client::GeneratedFiles()) {
        EXPECT_EQ(ReadSource(file.path), file.contents())
            << file.path << " is out of date: cmake --build build --target result-texts";
    }
}

// A narrower meaning is a part of the code's text, and every cause's fields
// are filled.
TEST(GeneratedFiles, MeaningsArePartsOfTheTextsAndCausesFillTheirFields) {
    std::size_t count = 0;
    const ravo_client::LayerMeaning *meanings = ravo_client::LayerMeanings(&count);
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t code = meanings[i].code == 0 ? -1 : meanings[i].code;  // a failed start: 0 or -1
        EXPECT_NE(std::string(ravo_client::ResultTextOf(code)).find(meanings[i].text), std::string::npos)
            << meanings[i].code << " " << meanings[i].text;
    }
    EXPECT_EQ(ravo_client::CauseText(ravo_client::Cause::PortBusyHolder,
                                     {{"pid", "42"}, {"program", "term"}, {"path", "/dev/ttyUSB0"}}),
              "port busy: process 42 (term) holds /dev/ttyUSB0");
}

// The documents that name the symbols a name may hold name the
// vocabulary's: the user guide and the public header.
TEST(GeneratedFiles, DocumentsNameTheVocabularysNameSymbols) {
    const std::string symbols = std::string(ravo_client::kNameSymbols).substr(1);  // the space comes first
    for (const char *path : {"docs/guide.md", "include/ravoapi.h"}) {
        const std::string text = ReadSource(path);
        int found = 0;
        for (std::size_t at = text.find("!#"); at != std::string::npos; at = text.find("!#", at + 1)) {
            EXPECT_EQ(text.substr(at, symbols.size()), symbols) << path;
            ++found;
        }
        EXPECT_GT(found, 0) << path << " names no symbols of names";
    }
}

}  // namespace
