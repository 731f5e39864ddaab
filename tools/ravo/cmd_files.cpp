// ls, tree, cat: the file structure of a device, read only.
#include <cstdio>
#include <cstring>
#include <memory>

#include "commands.h"
#include "directory_listing.h"
#include "errors.h"
#include "file_content.h"
#include "output.h"

namespace ravo_tool {

namespace {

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
    return (directory == "/" ? "" : directory) + "/" + EntryText(entry);
}

std::string PagesText(int pages) { return std::to_string(pages) + (pages == 1 ? " page" : " pages"); }

// --- ls ------------------------------------------------------------------

Runner PrepareLs(const std::string &romArgument, const std::string &directoryArgument) {
    std::string pattern = ParseRomPattern(romArgument);
    DevicePath directory = ParseDirectoryPath(directoryArgument);
    std::vector<Name> names = directory.directories;
    if (!directory.isRoot) names.push_back(directory.name);
    std::string text = directory.isRoot ? "/" : directoryArgument;
    return [pattern, names, text](Context &context) {
        Session &session = *context.session;
        Rom rom = session.selectMatching(pattern);
        std::vector<FileEntry> entries = ListDirectory(session, names, text);
        if (context.options.json) {
            nlohmann::json list = nlohmann::json::array();
            for (const FileEntry &entry : entries) list.push_back(EntryJson(entry));
            context.document = {{"rom", RomText(rom)}, {"directory", text}, {"entries", list}};
            return;
        }
        if (entries.empty()) {
            std::printf("%s is empty\n", text.c_str());
            return;
        }
        std::vector<Row> rows;
        for (const FileEntry &entry : entries) {
            rows.push_back({EntryText(entry), EntryKind(entry), std::to_string(entry.startPage),
                            std::to_string(entry.pageCount), AttributeText(entry.attribute)});
        }
        PrintTable({"NAME", "KIND", "START", "PAGES", "ATTRIBUTE"}, rows);
    };
}

// --- tree ----------------------------------------------------------------

nlohmann::json WalkTree(Session &session, std::vector<Name> &directories, const std::string &text,
                        const std::string &indent, bool print) {
    std::vector<FileEntry> entries = ListDirectory(session, directories, text);
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FileEntry &entry = entries[i];
        bool last = i + 1 == entries.size();
        bool isDirectory = entry.extension == kDirectoryExtension;
        if (print) {
            std::string details = isDirectory ? "/" : "  (" + PagesText(entry.pageCount) + ")";
            if (entry.attribute) details += std::string(" ") + AttributeText(entry.attribute);
            std::printf("%s%s%s%s\n", indent.c_str(), last ? "`-- " : "|-- ", EntryText(entry).c_str(),
                        details.c_str());
        }
        nlohmann::json node = EntryJson(entry);
        if (isDirectory && directories.size() < RAVO_MAX_DEPTH) {
            Name name;
            std::memcpy(name.data(), entry.name, 4);
            directories.push_back(name);
            node["entries"] =
                WalkTree(session, directories, JoinPath(text, entry), indent + (last ? "    " : "|   "), print);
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
        bool print = !context.options.json;
        if (print) std::printf("%s:/\n", RomText(rom).c_str());
        std::vector<Name> directories;
        nlohmann::json tree = WalkTree(session, directories, "/", "", print);
        if (!print) context.document = {{"rom", RomText(rom)}, {"entries", tree}};
    };
}

// An add-file is open (appendable) while its entry counts no pages.
bool IsOpenAddFile(Session &session, const DevicePath &path) {
    for (const FileEntry &entry : ListDirectory(session, path.directories, path.text)) {
        if (std::memcmp(entry.name, path.name.data(), 4) == 0 && entry.extension == path.extension) {
            return entry.pageCount == 0;
        }
    }
    return false;
}

// --- cat -----------------------------------------------------------------

Runner PrepareCat(const std::string &romArgument, const std::string &pathArgument) {
    std::string pattern = ParseRomPattern(romArgument);
    DevicePath path = ParseFilePath(pathArgument);
    return [pattern, path](Context &context) {
        Session &session = *context.session;
        Rom rom = session.selectMatching(pattern);
        bool openAddFile = path.extension == kAddFileExtension && IsOpenAddFile(session, path);
        session.changeDirectory(path.directories, path.text);
        FileContent content = ReadFileContent(session, path.name, path.extension, openAddFile, path.text);
        if (context.options.json) {
            context.document = {{"rom", RomText(rom)}, {"path", path.text}, {"size", content.bytes.size()},
                                {"bytes", HexText(content.bytes.data(), content.bytes.size())}};
            if (path.extension == kCounterFileExtension) context.document["counter"] = content.counter;
            return;
        }
        std::fwrite(content.bytes.data(), 1, content.bytes.size(), stdout);
    };
}

}  // namespace

void AddFileReadCommands(CLI::App &app, const GlobalOptions &, std::vector<Command> &commands) {
    auto lsRom = std::make_shared<std::string>();
    auto lsDirectory = std::make_shared<std::string>("/");
    CLI::App *ls = app.add_subcommand("ls", "List a directory of a device");
    ls->add_option("ROM", *lsRom, "Registration number or a unique prefix")->required();
    ls->add_option("DIR", *lsDirectory, "Directory path from the root (default /)");
    commands.push_back({ls, true, [lsRom, lsDirectory] { return PrepareLs(*lsRom, *lsDirectory); }});

    auto treeRom = std::make_shared<std::string>();
    CLI::App *tree = app.add_subcommand("tree", "Show the whole file structure of a device");
    tree->add_option("ROM", *treeRom, "Registration number or a unique prefix")->required();
    commands.push_back({tree, true, [treeRom] { return PrepareTree(*treeRom); }});

    auto catRom = std::make_shared<std::string>();
    auto catPath = std::make_shared<std::string>();
    CLI::App *cat = app.add_subcommand("cat", "Write a file of a device to standard output");
    cat->add_option("ROM", *catRom, "Registration number or a unique prefix")->required();
    cat->add_option("PATH", *catPath, "File path, e.g. /SUB/DATA.1")->required();
    commands.push_back({cat, true, [catRom, catPath] { return PrepareCat(*catRom, *catPath); }});
}

}  // namespace ravo_tool
