// ls, tree, cat: the file structure of a device, read only.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "errors.h"
#include "output.h"

namespace ravo_tool {

namespace {

// Gives a word for 1 and 2 only; any other value, 0 included, becomes an empty text. The JSON
// output keeps the raw number instead.
const char *AttributeText(int attribute) {
    return attribute == 1 ? "protected" : attribute == 2 ? "flagged" : "";
}

// Shared by ls and tree, so both describe an entry with the same keys. A size or counter the
// listing does not have leaves its key out altogether, rather than giving null or 0, so a reader
// has to test for the key.
nlohmann::json EntryJson(const ListingEntry &listed) {
    nlohmann::json item = {{"name", listed.name()},
                           {"kind", KindText(listed.kind())},
                           {"extension", listed.entry.extension},
                           {"startPage", listed.entry.startPage},
                           {"pages", listed.entry.pageCount},
                           {"attribute", listed.entry.attribute}};
    if (listed.size) item["size"] = *listed.size;
    if (listed.counter) item["counter"] = *listed.counter;
    return item;
}

// Keeps two cases apart that both lack a number: a directory gets a blank cell, a file whose size
// the listing does not give gets "?".
std::string SizeText(const ListingEntry &listed) {
    if (listed.isDirectory()) return "";
    return listed.size ? std::to_string(*listed.size) : "?";
}

// --- ls ------------------------------------------------------------------

Runner PrepareLs(const std::string &romArgument, const std::string &directoryArgument) {
    // Both arguments are parsed here and not in the lambda, so a bad one throws while the runner
    // is being prepared. The lambda holds copies because these locals are gone by the time it
    // runs.
    const std::string pattern = ParseRomPattern(romArgument);
    const DevicePath directory = ParseDirectoryPath(directoryArgument);
    return [pattern, directory](Context &context) {
        const Rom rom = context.bus->select(pattern);
        const DirectoryListing listing = context.bus->list(rom, directory);
        if (context.options.json) {
            // Made an array explicitly, so that an empty directory gives [] in the document and
            // not null. The "is empty" message below belongs to the text output alone.
            nlohmann::json list = nlohmann::json::array();
            for (const ListingEntry &listed : listing.entries) list.push_back(EntryJson(listed));
            context.document = {{"rom", RomText(rom)}, {"directory", directory.text}, {"entries", list}};
            return;
        }
        if (listing.entries.empty()) {
            std::printf("%s is empty\n", directory.text.c_str());
            return;
        }
        std::vector<Row> rows;
        for (const ListingEntry &listed : listing.entries) {
            // The seven cells stand in the order of the headings given to PrintTable below; a new
            // column has to go into both at the same place.
            rows.push_back({listed.name(), KindText(listed.kind()), SizeText(listed),
                            std::to_string(listed.entry.startPage), std::to_string(listed.entry.pageCount),
                            AttributeText(listed.entry.attribute),
                            listed.counter ? "counter " + std::to_string(*listed.counter) : ""});
        }
        PrintTable({"NAME", "KIND", "SIZE", "START", "PAGES", "ATTRIBUTE", "DETAILS"}, rows);
    };
}

// --- tree ----------------------------------------------------------------

// The tree below a directory, as JSON and as the lines tree prints.
nlohmann::json WalkTree(BusAccess &files, const Rom &rom, const DevicePath &directory, const std::string &indent,
                        std::string &lines) {
    // Works depth first, with one list call for each directory visited. The JSON is the return
    // value, while the text gathers in lines, which all levels of the recursion append to.
    const DirectoryListing listing = files.list(rom, directory);
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        const ListingEntry &listed = listing.entries[i];
        // The last entry closes its branch with "`-- " and indents what lies below it with four
        // blanks; the others use "|-- " and "|   ", which carries the vertical line down to the
        // next sibling.
        const bool last = i + 1 == listing.entries.size();
        std::string details = listed.isDirectory() ? "/"
                              : listed.size        ? "  (" + CountText(static_cast<long>(*listed.size), "byte") + ")"
                                                   : "  (" + CountText(listed.entry.pageCount, "page") + ")";
        if (listed.entry.attribute) details += std::string(" ") + AttributeText(listed.entry.attribute);
        // Appended before the recursion below, so that a directory's line stands above those of
        // its contents.
        lines += indent + (last ? "`-- " : "|-- ") + listed.name() + details + "\n";
        nlohmann::json node = EntryJson(listed);
        // This bounds the recursion: once the directory being listed has RAVO_MAX_DEPTH
        // components, a directory found in it still gets its line and node, but no "entries" key.
        // An empty directory that was read has "entries" as an empty array.
        if (listed.isDirectory() && directory.components().size() < RAVO_MAX_DEPTH) {
            node["entries"] =
                WalkTree(files, rom, Child(directory, listed.entry), indent + (last ? "    " : "|   "), lines);
        }
        list.push_back(node);
    }
    return list;
}

Runner PrepareTree(const std::string &romArgument) {
    const std::string pattern = ParseRomPattern(romArgument);
    return [pattern](Context &context) {
        const Rom rom = context.bus->select(pattern);
        // Printed once the whole tree is read: a failure prints nothing on stdout.
        std::string lines = RomText(rom) + ":/\n";
        // Starts at the root with no indent; lines already holds the heading, and the walk adds to
        // it. With --json the text is built all the same and then dropped.
        const nlohmann::json tree = WalkTree(*context.bus, rom, ParseDirectoryPath("/"), "", lines);
        if (context.options.json) {
            context.document = {{"rom", RomText(rom)}, {"entries", tree}};
        } else {
            std::fputs(lines.c_str(), stdout);
        }
    };
}

// --- cat -----------------------------------------------------------------

Runner PrepareCat(const std::string &romArgument, const std::string &pathArgument) {
    const std::string pattern = ParseRomPattern(romArgument);
    // Takes only a path whose last component has an extension, so a directory is refused before
    // the device is selected.
    const DevicePath path = ParseFilePath(pathArgument);
    return [pattern, path](Context &context) {
        const Rom rom = context.bus->select(pattern);
        const FileContent content = context.bus->read(rom, path);
        if (context.options.json) {
            // The size is the count of bytes just read, so it agrees with the length of "bytes"
            // without asking for a listing.
            context.document = {{"rom", RomText(rom)}, {"path", path.text}, {"size", content.bytes.size()},
                                {"bytes", HexText(content.bytes.data(), content.bytes.size())}};
            // Only files with the counter extension, 101, get this key; for others the counter is
            // left out instead of being shown as a number without meaning.
            if (path.extension == kCounterFileExtension) context.document["counter"] = content.counter;
            return;
        }
        // Writes by length and adds no newline, so zero bytes pass through and redirected output
        // equals the content read.
        std::fwrite(content.bytes.data(), 1, content.bytes.size(), stdout);
    };
}

}  // namespace

void AddFileReadCommands(CLI::App &app, const GlobalOptions &, std::vector<Command> &commands) {
    // CLI11 keeps a reference to each variable and fills it when the command line is parsed, after
    // this function has returned. The shared pointers captured by the prepare lambda keep the
    // variables alive until then.
    auto lsRom = std::make_shared<std::string>();
    auto lsDirectory = std::make_shared<std::string>("/");
    CLI::App *ls = app.add_subcommand("ls", "List a directory of a device");
    ls->add_option("ROM", *lsRom, kRomHelp)->required();
    ls->add_option("DIR", *lsDirectory, "Directory path from the root, e.g. /LOGS (default /)");
    // The lambda reads the strings when it is called, not here, where they still hold their
    // defaults. The final true lets the command run through a gateway, which holds only while its
    // runner keeps to context.bus and leaves context.session alone.
    commands.push_back({ls, true, [lsRom, lsDirectory] { return PrepareLs(*lsRom, *lsDirectory); }, true});

    auto treeRom = std::make_shared<std::string>();
    CLI::App *tree = app.add_subcommand("tree", "Show the whole file structure of a device");
    tree->add_option("ROM", *treeRom, kRomHelp)->required();
    commands.push_back({tree, true, [treeRom] { return PrepareTree(*treeRom); }, true});

    auto catRom = std::make_shared<std::string>();
    auto catPath = std::make_shared<std::string>();
    CLI::App *cat = app.add_subcommand("cat", "Write a file of a device to standard output");
    cat->add_option("ROM", *catRom, kRomHelp)->required();
    cat->add_option("PATH", *catPath, "File path from the root, e.g. /LOGS/DAY1.1")->required();
    commands.push_back({cat, true, [catRom, catPath] { return PrepareCat(*catRom, *catPath); }, true});
}

}  // namespace ravo_tool
