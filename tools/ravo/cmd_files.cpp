// ls, tree, cat: the file structure of a device, read only.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "commands.h"
#include "errors.h"
#include "local_file.h"
#include "output.h"
#include "progress.h"

namespace ravo_tool {

namespace {

bool IsDotRecord(const FileEntry &entry) {
    return entry.extension == kDirectoryExtension && entry.name[0] == '.' &&
           (std::memcmp(entry.name, ".   ", 4) == 0 || std::memcmp(entry.name, "..  ", 4) == 0);
}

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

// The entries of the directory, without the "." and ".." records.
std::vector<FileEntry> ListDirectory(Session &session, const std::vector<Name> &directories, const std::string &text) {
    session.changeDirectory(directories, text);
    std::vector<FileEntry> entries;
    FileEntry entry{};
    int32_t result = RequireFiles(RavoFirstFile(session.handle(), session.state(), &entry), "listing " + text);
    // A directory of a 256-page device holds at most about a thousand entries.
    for (int step = 0; result > 0 && step < 2048; ++step) {
        if (!IsDotRecord(entry)) entries.push_back(entry);
        result = RequireFiles(RavoNextFile(session.handle(), session.state(), &entry), "listing " + text);
    }
    return entries;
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

// A file's content as RavoReadFile gives it: for a counter file, its 8
// counter bytes follow. An add-file not yet terminated reads as whole pages,
// positions never written erased (0xFF) after its last byte; they are left out.
struct FileContent {
    std::vector<uint8_t> bytes;
    std::optional<uint32_t> counter;
};

FileContent ReadContent(Session &session, const FileEntry &found, const std::string &pathText) {
    FileEntry entry = found;
    int32_t handle = RequireFiles(RavoOpenFile(session.handle(), session.state(), &entry), "opening " + pathText);
    // Room for the longest file and the 8 counter bytes that follow a counter file.
    std::vector<uint8_t> buffer(kMaxFileBytes + 8, 0);
    int32_t length = 0;
    {
        Progress progress("reading " + pathText);
        length = RavoReadFile(session.handle(), session.state(), static_cast<int16_t>(handle), buffer.data(),
                              static_cast<int16_t>(buffer.size()));
    }
    RavoCloseFile(session.handle(), session.state(), static_cast<int16_t>(handle));
    RequireFiles(length, "reading " + pathText);
    FileContent content;
    if (found.extension == kCounterFileExtension) {
        const uint8_t *counter = buffer.data() + length;
        content.counter = counter[0] | (counter[1] << 8) | (counter[2] << 16) | (static_cast<uint32_t>(counter[3]) << 24);
    }
    if (found.extension == kAddFileExtension && found.pageCount == 0) {
        while (length > 0 && buffer[static_cast<std::size_t>(length) - 1] == 0xFF) --length;
    }
    buffer.resize(static_cast<std::size_t>(length));
    content.bytes = std::move(buffer);
    return content;
}

// What ls tells of a file beyond its entry: an add-file's size, a counter's value.
struct FileDetails {
    std::optional<std::size_t> size;
    std::optional<uint32_t> counter;
};

FileDetails DetailsOf(Session &session, const FileEntry &entry, const std::string &pathText) {
    if (entry.extension != kAddFileExtension && entry.extension != kCounterFileExtension) return {};
    FileContent content = ReadContent(session, entry, pathText);
    if (entry.extension == kCounterFileExtension) return {std::nullopt, content.counter};
    return {content.bytes.size(), std::nullopt};
}

std::string DetailsText(const FileDetails &details) {
    if (details.size) return CountText(static_cast<long>(*details.size), "byte");
    if (details.counter) return "counter " + std::to_string(*details.counter);
    return "";
}

// --- ls ------------------------------------------------------------------

Runner PrepareLs(const std::string &romArgument, const std::string &directoryArgument) {
    std::string pattern = ParseRomPattern(romArgument);
    DevicePath directory = ParseDirectoryPath(directoryArgument);
    std::vector<Name> names = directory.directories;
    if (!directory.isRoot) names.push_back(directory.name);
    std::string text = directory.text;
    return [pattern, names, text](Context &context) {
        Session &session = *context.session;
        Rom rom = session.selectMatching(pattern);
        std::vector<FileEntry> entries = ListDirectory(session, names, text);
        std::vector<FileDetails> details;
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
    std::vector<FileEntry> entries = ListDirectory(session, directories, text);
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FileEntry &entry = entries[i];
        bool last = i + 1 == entries.size();
        bool isDirectory = entry.extension == kDirectoryExtension;
        std::string details = isDirectory ? "/" : "  (" + CountText(entry.pageCount, "page") + ")";
        if (entry.attribute) details += std::string(" ") + AttributeText(entry.attribute);
        lines += indent + (last ? "`-- " : "|-- ") + EntryText(entry) + details + "\n";
        nlohmann::json node = EntryJson(entry);
        if (isDirectory && directories.size() < RAVO_MAX_DEPTH) {
            Name name;
            std::memcpy(name.data(), entry.name, 4);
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

// --- cat -----------------------------------------------------------------

// The directory entry of the file path names, so that its kind is known.
FileEntry FindEntry(Session &session, const DevicePath &path) {
    const std::size_t slash = path.text.rfind('/');
    const std::string directory = slash == 0 ? "/" : path.text.substr(0, slash);
    for (const FileEntry &entry : ListDirectory(session, path.directories, directory)) {
        if (std::memcmp(entry.name, path.name.data(), 4) == 0 && entry.extension == path.extension) return entry;
    }
    // Not listed: opening it fails with the library's answer.
    return MakeEntry(path.name, path.extension);
}

Runner PrepareCat(const std::string &romArgument, const std::string &pathArgument) {
    std::string pattern = ParseRomPattern(romArgument);
    DevicePath path = ParseFilePath(pathArgument);
    return [pattern, path](Context &context) {
        Session &session = *context.session;
        Rom rom = session.selectMatching(pattern);
        FileEntry entry = FindEntry(session, path);
        FileContent content = ReadContent(session, entry, path.text);
        if (context.options.json) {
            context.document = {{"rom", RomText(rom)}, {"path", path.text}, {"size", content.bytes.size()},
                                {"bytes", HexText(content.bytes.data(), content.bytes.size())}};
            if (content.counter) context.document["counter"] = *content.counter;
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
