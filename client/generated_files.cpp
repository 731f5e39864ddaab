#include "ravo_client/generated_files.h"

#include <map>

#include "python_text.h"
#include "ravo_client/errors.h"
#include "ravo_client/result_texts.h"

namespace ravo_client {

namespace {

constexpr char kMarkdownHead[] = R"(# Result codes

<!-- Generated from client/result_texts.cpp and client/errors.cpp by "cmake --build build --target result-texts"; change the tables there. -->

Every operation of `libravoapi.so` answers a signed 16-bit result: 1 when it is done (or a positive count, byte or bit), 0 for not found, not done or no, and a negative code when it failed. `RavoFirstFile` answers 204 when it delivered a record; the session starts answer the session handle (0 on failure), `RavoCRC` the check value.

| Code | Name | Meaning |
|---|---|---|
)";

constexpr char kLayersHead[] = R"(
## Meanings by layer

A code keeps one broad meaning, but the layer that answers it sharpens it: -6, for instance, is an address past the device's memory in a page read and a name that is not in the directory in a file operation. Where a layer gives a code one of its meanings only, `ravo` prints that one (`ravo: opening /DATA.1 failed: name not in the directory (-6)`), and the Python package names it in its errors.

| Layer | Code | Meaning there |
|---|---|---|
)";

constexpr char kKindsHead[] = R"(
## Kinds of failure

Every failure falls in one kind, from its code and the layer that answered it, or from the cause `ravo` found. The mount's error numbers, the exit status of `ravo` (2 for a bad argument or a name too long, 1 for every other failure) and the classes of the Python package's errors follow from the kind. A layer's own rule comes first; `any` holds for every layer without one.

| Kind | Codes | Causes |
|---|---|---|
)";

constexpr char kCausesHead[] = R"(
## Messages of ravo

Where `ravo` finds the cause of a failure itself, it names that cause instead of the code's meaning: `ravo: WHAT failed: CAUSE`, followed by the code in parentheses when the library answered one. An argument refused before any device is touched is told as `ravo: CAUSE`. The mount's log and the Python package's errors use the same texts. The fields in braces are filled in.

| Message | When |
|---|---|
)";

constexpr Category kCategories[] = {
    Category::NotFound,    Category::Exists,      Category::NoSpace,     Category::Protected,  Category::NotEmpty,
    Category::NotFormatted, Category::NoDevice,   Category::DeviceLeft,  Category::BusError,   Category::Unsupported,
    Category::BadArgument, Category::TooLong,     Category::ReadOnly,    Category::Terminated, Category::SessionLost,
    Category::ProgramFailed, Category::DeviceChanged, Category::Other};

std::string Row(const std::string &a, const std::string &b, const std::string &c) {
    return "| " + a + " | " + b + " | " + c + " |\n";
}

// "-6 (files, job), -18": the codes of a kind, with the layers of rules that are a layer's own.
std::string CodesOf(Category category) {
    std::size_t count = 0;
    const CategoryRule *rules = CategoryRules(&count);
    std::map<int32_t, std::string> layers;
    std::vector<int32_t> order;
    for (std::size_t i = 0; i < count; ++i) {
        if (rules[i].category != category) continue;
        if (layers.count(rules[i].code) == 0) order.push_back(rules[i].code);
        std::string &text = layers[rules[i].code];
        if (rules[i].layer == Layer::Any) continue;
        text += (text.empty() ? "" : ", ") + std::string(LayerName(rules[i].layer));
    }
    std::string text;
    for (int32_t code : order) {
        text += (text.empty() ? "" : ", ") + std::to_string(code);
        if (!layers[code].empty()) text += " (" + layers[code] + ")";
    }
    return text;
}

std::string CausesOf(Category category) {
    std::size_t count = 0;
    const CauseEntry *causes = CauseEntries(&count);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (CategoryOf(causes[i].cause) != category) continue;
        text += (text.empty() ? "" : ", ") + std::string("`") + causes[i].name + "`";
    }
    return text;
}

}  // namespace

std::string ResultCodesMarkdown() {
    std::string text = kMarkdownHead;
    std::size_t count = 0;
    const ResultText *codes = ResultTexts(&count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = codes[i].name[0] != '\0' ? std::string("`") + codes[i].name + "`" : "";
        text += Row(std::to_string(codes[i].code), name, codes[i].text);
    }
    text += kLayersHead;
    const LayerMeaning *meanings = LayerMeanings(&count);
    for (std::size_t i = 0; i < count; ++i) {
        text += Row(LayerName(meanings[i].layer), std::to_string(meanings[i].code), meanings[i].text);
    }
    text += kKindsHead;
    for (const Category category : kCategories) {
        text += Row(std::string("`") + CategoryName(category) + "`", CodesOf(category), CausesOf(category));
    }
    text += kCausesHead;
    const CauseEntry *causes = CauseEntries(&count);
    for (std::size_t i = 0; i < count; ++i) text += "| " + std::string(causes[i].text) + " | " + causes[i].when + " |\n";
    return text;
}

std::string PythonTextsModule() {
    std::string text =
        "\"\"\"The texts and kinds of failure, generated from the client's tables\n"
        "(client/result_texts.cpp, client/errors.cpp) by \"cmake --build build --target result-texts\".\"\"\"\n\n"
        "from typing import Dict, Tuple\n\n"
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
    std::vector<std::string> order;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string layer = LayerName(meanings[i].layer);
        if (byLayer.count(layer) == 0) order.push_back(layer);
        byLayer[layer] += "        " + std::to_string(meanings[i].code) + ": " + PythonString(meanings[i].text) + ",\n";
    }
    for (const std::string &layer : order) text += "    \"" + layer + "\": {\n" + byLayer[layer] + "    },\n";
    text += "}\n\n# The kinds of failure.\nCATEGORY_NAMES: Tuple[str, ...] = (\n";
    for (const Category category : kCategories) text += "    \"" + std::string(CategoryName(category)) + "\",\n";
    text += ")\n\n# The kind of each code, by layer; \"any\" holds for every layer without a rule of its own.\n"
            "CATEGORIES: Dict[str, Dict[int, str]] = {\n";
    const CategoryRule *rules = CategoryRules(&count);
    std::map<std::string, std::string> rulesByLayer;
    order.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string layer = LayerName(rules[i].layer);
        if (rulesByLayer.count(layer) == 0) order.push_back(layer);
        rulesByLayer[layer] += "        " + std::to_string(rules[i].code) + ": \"" +
                               CategoryName(rules[i].category) + "\",\n";
    }
    for (const std::string &layer : order) text += "    \"" + layer + "\": {\n" + rulesByLayer[layer] + "    },\n";
    text += "}\n\n# The causes the client names, with fields in braces.\nCAUSE_TEXTS: Dict[str, str] = {\n";
    const CauseEntry *causes = CauseEntries(&count);
    for (std::size_t i = 0; i < count; ++i) {
        text += "    \"" + std::string(causes[i].name) + "\": " + PythonString(causes[i].text) + ",\n";
    }
    text += "}\n\n# The kind of failure each cause gives; \"none\" where it leaves the failure's own.\n"
            "CAUSE_CATEGORIES: Dict[str, str] = {\n";
    for (std::size_t i = 0; i < count; ++i) {
        text += "    \"" + std::string(causes[i].name) + "\": \"" + CategoryName(CategoryOf(causes[i].cause)) + "\",\n";
    }
    text += "}\n\n# For an argument refused before any device is touched: the library's code for\n"
            "# the same fault (causes without one are left out).\n"
            "REFUSAL_CODES: Dict[str, int] = {\n";
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t code = ArgumentRefused(causes[i].cause, {}).code();
        if (code != 0) text += "    \"" + std::string(causes[i].name) + "\": " + std::to_string(code) + ",\n";
    }
    return text + "}\n";
}

const std::vector<GeneratedFile> &GeneratedFiles() {
    static const std::vector<GeneratedFile> kFiles = {
        {"docs/result-codes.md", &ResultCodesMarkdown},
        {"python/ravo/_texts.py", &PythonTextsModule},
        {"python/ravo/_vocabulary.py", &PythonVocabularyModule},
        {"python/ravo/_records.py", &PythonRecordsModule},
    };
    return kFiles;
}

}  // namespace ravo_client
