/*
 * Walks the document once, collecting command lines and the indented output under them, with one
 * flag for the section and one for an open step.
 */
#include "doc_transcript.h"

#include <fstream>

namespace testcommon {

std::vector<TranscriptStep> TranscriptOf(const std::string &path, const std::string &heading) {
    std::ifstream in(path);
    std::vector<TranscriptStep> steps;
    bool inSection = heading.empty(), inStep = false;
    for (std::string line; std::getline(in, line);) {
        // A heading of any level closes the section unless it equals the wanted text exactly.
        if (!heading.empty() && line.rfind("#", 0) == 0) inSection = line == heading;
        if (!inSection) continue;
        if (line.rfind("    $ ", 0) == 0) {
            steps.push_back({line.substr(6), ""});
            inStep = true;
        } else if (inStep && line.rfind("    ", 0) == 0) {
            steps.back().output += line.substr(4) + "\n";
        } else {
            inStep = false;
        }
    }
    return steps;
}

}  // namespace testcommon
