/*
 * Turns the three text tables into two finished files, returned as strings: a Markdown page and a
 * Python module. Both functions walk the tables in their own order and append a line per row, so
 * the output depends on nothing but the tables and the fixed text here. Writing the strings to
 * disk is left to the caller.
 */
#include "result_texts_docs.h"

#include <map>

#include "result_texts.h"

namespace ravo_tool {

namespace {

// Ends with the table's separator line and one newline, because the rows must follow directly; a
// blank line between them would end the Markdown table.
constexpr char kMarkdownHead[] = R"(# Result codes

<!-- Generated from tools/ravo/result_texts.cpp by "cmake --build build --target result-texts"; change the texts there. -->

Every operation of `libravoapi.so` answers a signed 16-bit result: 1 when it is done (or a positive count, byte or bit), 0 for not found, not done or no, and a negative code when it failed. `RavoFirstFile` answers 204 when it delivered a record; the session starts answer the session handle (0 on failure), `RavoCRC` the check value.

| Code | Name | Meaning |
|---|---|---|
)";

// The newline right after the opening parenthesis becomes the blank line that closes the table
// before it.
constexpr char kLayersHead[] = R"(
## Meanings by layer

A code keeps one broad meaning, but the layer that answers it sharpens it: -6, for instance, is an address past the device's memory in a page read and a name that is not in the directory in a file operation. Where a layer gives a code one of its meanings only, `ravo` prints that one (`ravo: opening /DATA.1 failed: name not in the directory (-6)`), and the Python package names it in its errors.

| Layer | Code | Meaning there |
|---|---|---|
)";

constexpr char kCausesHead[] = R"(
## Messages of ravo

Where `ravo` finds the cause of a failure itself, it names that cause instead of the code's meaning: `ravo: WHAT failed: CAUSE`, followed by the code in parentheses when the library answered one. The fields in braces are filled in.

| Message | When |
|---|---|
)";

// Cells go in unescaped, so a text in the tables must not contain a vertical bar or a line break,
// which would split the row.
std::string Row(const std::string &a, const std::string &b, const std::string &c) {
    return "| " + a + " | " + b + " | " + c + " |\n";
}

// Escapes the double quote and the backslash, so a"b becomes "a\"b". Other characters pass
// unchanged; a line break in a text would make the Python literal invalid.
std::string PythonString(const char *text) {
    std::string quoted = "\"";
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\') quoted += '\\';
        quoted += *c;
    }
    return quoted + "\"";
}

}  // namespace

std::string ResultCodesMarkdown() {
    std::string text = kMarkdownHead;
    std::size_t count = 0;
    const ResultText *codes = ResultTexts(&count);
    for (std::size_t i = 0; i < count; ++i) {
        // Code 0 has an empty name; its cell stays blank instead of showing a pair of empty
        // backticks.
        const std::string name = codes[i].name[0] != '\0' ? std::string("`") + codes[i].name + "`" : "";
        text += Row(std::to_string(codes[i].code), name, codes[i].text);
    }
    text += kLayersHead;
    const LayerMeaning *meanings = LayerMeanings(&count);
    for (std::size_t i = 0; i < count; ++i) {
        text += Row(LayerName(meanings[i].layer), std::to_string(meanings[i].code), meanings[i].text);
    }
    text += kCausesHead;
    const CauseEntry *causes = CauseEntries(&count);
    // This table has two columns, so Row with its three does not fit.
    for (std::size_t i = 0; i < count; ++i) text += "| " + std::string(causes[i].text) + " | " + causes[i].when + " |\n";
    return text;
}

// Builds two dictionaries, one by code and one by layer and then code. Codes must be unique within
// each, as Python would keep the last duplicate while the C++ lookups take the first.
std::string PythonTextsModule() {
    std::string text =
        "\"\"\"The texts of the library's result codes, generated from the ravo tool's table\n"
        "(tools/ravo/result_texts.cpp) by \"cmake --build build --target result-texts\".\"\"\"\n\n"
        "from typing import Dict\n\n"
        "# Every meaning of each code.\n"
        "RESULT_TEXTS: Dict[int, str] = {\n";
    std::size_t count = 0;
    const ResultText *codes = ResultTexts(&count);
    for (std::size_t i = 0; i < count; ++i) {
        text += "    " + std::to_string(codes[i].code) + ": " + PythonString(codes[i].text) + ",\n";
    }
    text += "}\n\n# The part of a code's text that applies in a layer, by the layer's name.\n"
            "LAYER_TEXTS: Dict[str, Dict[int, str]] = {\n";
    const LayerMeaning *meanings = LayerMeanings(&count);
    std::map<std::string, std::string> byLayer;
    // Remembers the layers as they first appear: session, network, files, job. The map alone would
    // sort them by name, with files first.
    std::vector<std::string> order;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string layer = LayerName(meanings[i].layer);
        // Has to come before the next line, whose [] creates the layer's entry.
        if (byLayer.count(layer) == 0) order.push_back(layer);
        byLayer[layer] += "        " + std::to_string(meanings[i].code) + ": " + PythonString(meanings[i].text) + ",\n";
    }
    for (const std::string &layer : order) text += "    \"" + layer + "\": {\n" + byLayer[layer] + "    },\n";
    return text + "}\n";
}

}  // namespace ravo_tool
