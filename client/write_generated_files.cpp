// Writes the generated lists and Python modules into the source tree:
//   write_generated_files SOURCE_DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "ravo_client/generated_files.h"

namespace {

bool WriteFile(const std::string &path, const std::string &text) {
    // Binary mode keeps the line ends of the text as given on every platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, since buffered text may fail to be written only at this point.
    out.close();
    if (!out) std::fprintf(stderr, "write_generated_files: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

// Exits with 2 on a wrong argument count and 1 at the first failed write; files written before it
// stay.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_generated_files SOURCE_DIR\n");
        return 2;
    }
    const std::string source = argv[1];
    for (const ravo_client::GeneratedFile &file : ravo_client::GeneratedFiles()) {
        if (!WriteFile(source + "/" + file.path, file.contents())) return 1;
    }
    return 0;
}
