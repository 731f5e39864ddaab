// ls, tree, cat: the file structure of a device, read only.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "commands.h"
#include "directory_listing.h"
#include "errors.h"
#include "file_content.h"
#include "output.h"
#include "progress.h"

namespace ravo_tool {

namespace {

// The words appear both in the table of ls and as "kind" in the JSON of ls and tree. Every
// extension without a case of its own counts as a plain file.
const char *EntryKind(const FileEntry &entry) {
    switch (entry.extension) {
    case kDirectoryExtension:
        return "directory";
    case kAddFileExtension:
        return "add-file";
    case kCounterFileExtension:
        return "counter file";
    default:
        return "file";
    }
}

// Values other than 1 and 2 give an empty text, so they are not named in the table; EntryJson
// passes the number on unchanged.
const char *AttributeText(int attribute) {
    return attribute == 1 ? "protected" : attribute == 2 ? "flagged" : "";
}

nlohmann::json EntryJson(const FileEntry &entry) {
    return {{"name", EntryText(entry)},
            {"kind", EntryKind(entry)},
            {"extension", entry.extension},
            {"startPage", entry.startPage},
            {"pages", entry.pageCount},
            {"attribute", entry.attribute}};
}

std::string JoinPath(const std::string &directory, const FileEntry &entry) {
    // The root already ends in the slash, so it is replaced by an empty string to avoid "//". "/"
    // with an entry LOGS gives "/LOGS", and "/LOGS" with DAY1.1 gives "/LOGS/DAY1.1".
    return (directory == "/" ? "" : directory) + "/" + EntryText(entry);
}

// A file of the current directory read whole, with its progress shown.
FileContent ReadContent(Session &session, const FileEntry &entry, const std::string &text) {
    Progress progress("reading " + text);
    // Both tests are needed: a page count of 0 marks an open file just for the add-file extension.
    // The result is passed on so that the reader knows which state to expect.
    const bool openAddFile = entry.extension == kAddFileExtension && entry.pageCount == 0;
    Name name;
    // A name is four bytes of fixed width, so it is copied by size and not as a terminated string.
    std::memcpy(name.data(), entry.name, 4);
    return ReadFileContent(session, name, entry.extension, openAddFile, text);
}

// What ls tells of a file beyond its entry: an add-file's size, a counter's
// value. Both are read from the file.
struct FileDetails {
    std::optional<std::size_t> size;
    std::optional<uint32_t> counter;
};

// Plain files and directories return at once without a read. The other two kinds are read whole,
// so ls takes longer the more of them a directory holds. The directory must be the current one,
// which the ListDirectory call in PrepareLs sees to. At most one of the two fields is set.
FileDetails DetailsOf(Session &session, const FileEntry &entry, const std::string &text) {
    if (entry.extension != kAddFileExtension && entry.extension != kCounterFileExtension) return {};
    FileContent content = ReadContent(session, entry, text);
    if (entry.extension == kCounterFileExtension) return {std::nullopt, content.counter};
    return {content.bytes.size(), std::nullopt};
}

std::string DetailsText(const FileDetails &details) {
    // Tests whether a value is present, not whether it is zero, so an empty add-file and a counter
    // at 0 still get their text.
    if (details.size) return CountText(static_cast<long>(*details.size), "byte");
    if (details.counter) return "counter " + std::to_string(*details.counter);
    return "";
}

// --- ls ------------------------------------------------------------------

Runner PrepareLs(const std::string &romArgument, const std::string &directoryArgument) {
    std::string pattern = ParseRomPattern(romArgument);
    DevicePath directory = ParseDirectoryPath(directoryArgument);
    std::vector<Name> names = directory.directories;
    // The parsed path keeps the last name apart from the directories above it, while ListDirectory
    // wants the full chain. For /LOGS/OLD the list becomes LOGS, OLD; for the root it stays empty.
    if (!directory.isRoot) names.push_back(directory.name);
    std::string text = directory.text;
    return [pattern, names, text](Context &context) {
        Session &session = *context.session;
        Rom rom = session.selectMatching(pattern);
        std::vector<FileEntry> entries = ListDirectory(session, names, text);
        std::vector<FileDetails> details;
        // One element is added per entry, in the same order, so details[i] belongs to entries[i]
        // in both loops below. All reads are done before any output.
        for (const FileEntry &entry : entries) details.push_back(DetailsOf(session, entry, JoinPath(text, entry)));
        if (context.options.json) {
            nlohmann::json list = nlohmann::json::array();
            for (std::size_t i = 0; i < entries.size(); ++i) {
                nlohmann::json item = EntryJson(entries[i]);
                if (details[i].size) item["size"] = *details[i].size;
                if (details[i].counter) item["counter"] = *details[i].counter;
                list.push_back(item);
            }
            context.document = {{"rom", RomText(rom)}, {"directory", text}, {"entries", list}};
            return;
        }
        if (entries.empty()) {
            std::printf("%s is empty\n", text.c_str());
            return;
        }
        std::vector<Row> rows;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const FileEntry &entry = entries[i];
            rows.push_back({EntryText(entry), EntryKind(entry), std::to_string(entry.startPage),
                            std::to_string(entry.pageCount), AttributeText(entry.attribute), DetailsText(details[i])});
        }
        PrintTable({"NAME", "KIND", "START", "PAGES", "ATTRIBUTE", "DETAILS"}, rows);
    };
}

// --- tree ----------------------------------------------------------------

// The tree below a directory, as JSON and as the lines tree prints.
nlohmann::json WalkTree(Session &session, std::vector<Name> &directories, const std::string &text,
                        const std::string &indent, std::string &lines) {
    // The entries are held in a local vector, so listing subdirectories further down does not
    // disturb this loop. Each listing gets the whole chain of names from the root and does not
    // depend on where the last one ended.
    std::vector<FileEntry> entries = ListDirectory(session, directories, text);
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FileEntry &entry = entries[i];
        bool last = i + 1 == entries.size();
        bool isDirectory = entry.extension == kDirectoryExtension;
        std::string details = isDirectory ? "/" : "  (" + CountText(entry.pageCount, "page") + ")";
        if (entry.attribute) details += std::string(" ") + AttributeText(entry.attribute);
        // The line of a directory is added before the recursion adds its children, which gives the
        // printed order. The branch sign depends on whether this is the last entry.
        lines += indent + (last ? "`-- " : "|-- ") + EntryText(entry) + details + "\n";
        nlohmann::json node = EntryJson(entry);
        // The depth limit ends the recursion even if directories lead back to each other. A
        // directory at the limit still gets its line and node, but no "entries" key; an empty
        // directory that was walked has an empty array.
        if (isDirectory && directories.size() < RAVO_MAX_DEPTH) {
            Name name;
            std::memcpy(name.data(), entry.name, 4);
            // directories is one stack shared by the whole walk. It holds the chain of the
            // directory being listed, so each push needs its pop before the next entry is handled.
            directories.push_back(name);
            node["entries"] =
                WalkTree(session, directories, JoinPath(text, entry), indent + (last ? "    " : "|   "), lines);
            directories.pop_back();
        }
        list.push_back(node);
    }
    return list;
}

Runner PrepareTree(const std::string &romArgument) {
    std::string pattern = ParseRomPattern(romArgument);
    return [pattern](Context &context) {
        Session &session = *context.session;
        Rom rom = session.selectMatching(pattern);
        // Printed once the whole tree is read: a failure prints nothing on stdout.
        std::string lines = RomText(rom) + ":/\n";
        std::vector<Name> directories;
        nlohmann::json tree = WalkTree(session, directories, "/", "", lines);
        if (context.options.json) {
            context.document = {{"rom", RomText(rom)}, {"entries", tree}};
        } else {
            std::fputs(lines.c_str(), stdout);
        }
    };
}

// The directory entry of the file the path names, so that its kind is known;
// an entry not listed is left for opening the file to refuse. An add-file is
// open (appendable) while its entry counts no pages.
FileEntry FindEntry(Session &session, const DevicePath &path) {
    // Cuts the path at its last slash to get the directory's text: "/LOGS/DAY1.1" has it at 5 and
    // gives "/LOGS", while "/DAY1.1" has it at 0 and would give an empty text, so "/" is used.
    const std::size_t slash = path.text.rfind('/');
    const std::string directory = slash == 0 ? "/" : path.text.substr(0, slash);
    for (const FileEntry &entry : ListDirectory(session, path.directories, directory)) {
        // Name and extension must both match, as files may share a name and differ in extension.
        if (std::memcmp(entry.name, path.name.data(), 4) == 0 && entry.extension == path.extension) return entry;
    }
    return MakeEntry(path.name, path.extension);
}

// --- cat -----------------------------------------------------------------

Runner PrepareCat(const std::string &romArgument, const std::string &pathArgument) {
    std::string pattern = ParseRomPattern(romArgument);
    DevicePath path = ParseFilePath(pathArgument);
    return [pattern, path](Context &context) {
        Session &session = *context.session;
        Rom rom = session.selectMatching(pattern);
        // FindEntry is evaluated before ReadContent starts, and the listing it makes leaves the
        // file's directory current for the read.
        FileContent content = ReadContent(session, FindEntry(session, path), path.text);
        if (context.options.json) {
            context.document = {{"rom", RomText(rom)}, {"path", path.text}, {"size", content.bytes.size()},
                                {"bytes", HexText(content.bytes.data(), content.bytes.size())}};
            // Content of other kinds has no counter to show, so the key is added by the extension
            // in the path.
            if (path.extension == kCounterFileExtension) context.document["counter"] = content.counter;
            return;
        }
        // Written by length and with nothing added, so zero bytes come through and the output can
        // be redirected into a file.
        std::fwrite(content.bytes.data(), 1, content.bytes.size(), stdout);
    };
}

}  // namespace

void AddFileReadCommands(CLI::App &app, const GlobalOptions &, std::vector<Command> &commands) {
    auto lsRom = std::make_shared<std::string>();
    // DIR is not a required option, so this initial value is what PrepareLs gets when it is left
    // out.
    auto lsDirectory = std::make_shared<std::string>("/");
    CLI::App *ls = app.add_subcommand("ls", "List a directory of a device");
    ls->add_option("ROM", *lsRom, kRomHelp)->required();
    ls->add_option("DIR", *lsDirectory, "Directory path from the root, e.g. /LOGS (default /)");
    commands.push_back({ls, true, [lsRom, lsDirectory] { return PrepareLs(*lsRom, *lsDirectory); }});

    auto treeRom = std::make_shared<std::string>();
    CLI::App *tree = app.add_subcommand("tree", "Show the whole file structure of a device");
    tree->add_option("ROM", *treeRom, kRomHelp)->required();
    commands.push_back({tree, true, [treeRom] { return PrepareTree(*treeRom); }});

    auto catRom = std::make_shared<std::string>();
    auto catPath = std::make_shared<std::string>();
    CLI::App *cat = app.add_subcommand("cat", "Write a file of a device to standard output");
    cat->add_option("ROM", *catRom, kRomHelp)->required();
    cat->add_option("PATH", *catPath, "File path from the root, e.g. /LOGS/DAY1.1")->required();
    commands.push_back({cat, true, [catRom, catPath] { return PrepareCat(*catRom, *catPath); }});
}

}  // namespace ravo_tool
