// The client's tables written out for readers outside C++: the list of
// result codes, kinds of failure and messages in the user guide, and the
// Python package's texts, vocabulary and records (its ctypes structures,
// laid out by offsetof over ravoapi.h). The files are generated
// (cmake --build build --target result-texts), and a test checks that the
// files in the tree are what these functions write, so a change of the
// tables or of the public header fails it until they are written anew.
#pragma once

#include <string>
#include <vector>

namespace ravo_client {

std::string ResultCodesMarkdown();     // docs/result-codes.md
std::string PythonTextsModule();       // python/ravo/_texts.py
std::string PythonVocabularyModule();  // python/ravo/_vocabulary.py
std::string PythonRecordsModule();     // python/ravo/_records.py

struct GeneratedFile {
    const char *path;  // below the source tree
    std::string (*contents)();
};

// Every file written, in the order above.
const std::vector<GeneratedFile> &GeneratedFiles();

}  // namespace ravo_client
