// The tables of result_texts.h written out for readers outside the tool:
// the user guide's list of result codes and the Python package's texts.
// Both files are generated (cmake --build build --target result-texts), and
// a test checks that the files in the tree are what these functions write.
#pragma once

#include <string>

namespace ravo_tool {

// docs/result-codes.md
std::string ResultCodesMarkdown();

// python/ravo/_texts.py
std::string PythonTextsModule();

}  // namespace ravo_tool
