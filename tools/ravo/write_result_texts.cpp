// Writes the generated lists of result texts into the source tree:
//   write_result_texts SOURCE_DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "result_texts_docs.h"

namespace {

// Replaces any existing content; a missing directory is not created but makes the write fail.
bool WriteFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a late write error still shows in the checks below.
    out.close();
    if (!out) std::fprintf(stderr, "write_result_texts: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_result_texts SOURCE_DIR\n");
        return 2;
    }
    const std::string source = argv[1];
    // The && stops at the first failure, leaving the Python module untouched when the Markdown
    // cannot be written.
    const bool written = WriteFile(source + "/docs/result-codes.md", ravo_tool::ResultCodesMarkdown()) &&
                         WriteFile(source + "/python/ravo/_texts.py", ravo_tool::PythonTextsModule());
    return written ? 0 : 1;
}
