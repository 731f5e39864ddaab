// The transcripts of the documents: each "    $ " line is a command, and the
// indented lines after it are what it prints.
#pragma once

#include <string>
#include <vector>

namespace testcommon {

struct TranscriptStep {
    std::string command;
    std::string output;  // each shown line with its newline
};

// The steps of the document at path, in order; with a heading ("## Name" as
// written), only those of that section, up to the next heading.
std::vector<TranscriptStep> TranscriptOf(const std::string &path, const std::string &heading = "");

}  // namespace testcommon
