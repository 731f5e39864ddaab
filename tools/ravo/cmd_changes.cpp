// put, append, rm, mkdir, rmdir, mv, protect, unprotect, format: commands that
// change a device's file structure. Every argument is checked before the
// session starts; on EPROM devices the change runs as a program job.
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "commands.h"
#include "errors.h"
#include "local_file.h"
#include "output.h"

namespace ravo_tool {

namespace {

// With --json the result is left in the context's document and nothing is printed here; otherwise
// one line goes to standard output and the details are dropped. The default details are a JSON
// null, which the loop walks as having no items.
void Report(Context &context, const Rom &rom, const std::string &done, nlohmann::json details = {}) {
    if (context.options.json) {
        context.document = {{"rom", RomText(rom)}, {"done", done}};
        for (auto &item : details.items()) context.document[item.key()] = item.value();
        return;
    }
    std::printf("%s: %s\n", RomText(rom).c_str(), done.c_str());
}

// --- put -----------------------------------------------------------------

Runner PreparePut(const std::string &romArgument, const std::string &pathArgument, const std::string &local,
                  bool replace) {
    const std::string pattern = ParseRomPattern(romArgument);
    const DevicePath path = ParseFilePath(pathArgument);
    // Called with size 0 before the contents are known, so a refused path ends the command before
    // the local file or standard input is read. The read is then given the limit for the path's
    // extension.
    CheckWrite(path, 0);
    const std::vector<uint8_t> data = ReadLocalData(local, MaxFileBytes(path.extension));
    // The runner is called after this function has returned, so it holds copies of all it needs.
    // Selecting the device waits until then because it needs the bus; parsing the arguments does
    // not.
    return [pattern, path, data, replace](Context &context) {
        const Rom rom = context.bus->select(pattern);
        context.bus->write(rom, path, data, replace ? WriteMode::Replace : WriteMode::New);
        Report(context, rom, "wrote " + CountText(static_cast<long>(data.size()), "byte") + " to " + path.text,
               {{"path", path.text}, {"size", data.size()}});
    };
}

// --- append --------------------------------------------------------------

Runner PrepareAppend(const std::string &romArgument, const std::string &pathArgument, const std::string &local) {
    const std::string pattern = ParseRomPattern(romArgument);
    const DevicePath path = ParseFilePath(pathArgument);
    // The first check uses a length of 1, so a path it refuses ends the command before any input
    // is read; the second, after the read, checks the real length.
    CheckAppend(path, 1);
    const std::vector<uint8_t> data = ReadLocalData(local, kMaxFileBytes);
    CheckAppend(path, data.size());
    return [pattern, path, data](Context &context) {
        const Rom rom = context.bus->select(pattern);
        context.bus->append(rom, path, data);
        // The size reported is the number of bytes appended, not the length of the file
        // afterwards.
        Report(context, rom, "appended " + CountText(static_cast<long>(data.size()), "byte") + " to " + path.text,
               {{"path", path.text}, {"size", data.size()}});
    };
}

// --- rm, protect, unprotect -----------------------------------------------

Runner PrepareRemove(const std::string &romArgument, const std::string &pathArgument) {
    const std::string pattern = ParseRomPattern(romArgument);
    const DevicePath path = ParseFilePath(pathArgument);
    return [pattern, path](Context &context) {
        const Rom rom = context.bus->select(pattern);
        context.bus->remove(rom, path);
        Report(context, rom, "removed " + path.text, {{"path", path.text}});
    };
}

// What protect and unprotect did. A directory's flag is stored and shown but
// protects nothing, and the message says so.
std::string AttributeDone(const DevicePath &path, bool protect) {
    if (!path.isDirectory()) return (protect ? "protected " : "unprotected ") + path.text;
    return (protect ? "set the flag of directory " : "cleared the flag of directory ") + path.text +
           " (a directory's flag protects nothing)";
}

// A file takes attribute 1, a directory (a path without extension) 2.
Runner PrepareAttribute(const std::string &romArgument, const std::string &pathArgument, bool protect) {
    const std::string pattern = ParseRomPattern(romArgument);
    const DevicePath path = ParsePath(pathArgument);
    CheckAttributePath(path);
    return [pattern, path, protect](Context &context) {
        Session &session = *context.session;
        const Rom rom = session.select(pattern);
        FileStructure(session).setAttribute(rom, path, protect);
        // Worked out for the report alone, since setAttribute is given just the path and the flag.
        // Protecting /LOGS reports 2, protecting /LOGS/DAY1.1 reports 1, and clearing either
        // reports 0.
        const int attribute = protect ? (path.isDirectory() ? 2 : 1) : 0;
        Report(context, rom, AttributeDone(path, protect), {{"path", path.text}, {"attribute", attribute}});
    };
}

// --- mkdir, rmdir ----------------------------------------------------------

Runner PrepareDirectory(const std::string &romArgument, const std::string &pathArgument, bool make) {
    const std::string pattern = ParseRomPattern(romArgument);
    const DevicePath path = ParseDirectoryPath(pathArgument);
    CheckDirectoryChange(path, make);
    return [pattern, path, make](Context &context) {
        const Rom rom = context.bus->select(pattern);
        if (make) {
            context.bus->makeDirectory(rom, path);
        } else {
            context.bus->removeDirectory(rom, path);
        }
        Report(context, rom, (make ? "made directory " : "removed directory ") + path.text, {{"path", path.text}});
    };
}

// --- mv --------------------------------------------------------------------

Runner PrepareMove(const std::string &romArgument, const std::string &pathArgument, const std::string &newName) {
    const std::string pattern = ParseRomPattern(romArgument);
    const DevicePath path = ParseFilePath(pathArgument);
    const DevicePath renamed = ParseFileName(newName);
    // The new name is a last component alone, with no directory, so the whole new path comes from
    // what rename returns: /LOGS/DAY1.1 renamed to DAY2.1 is reported as newPath /LOGS/DAY2.1 and
    // newName DAY2.1.
    CheckRename(path, renamed);
    return [pattern, path, renamed](Context &context) {
        Session &session = *context.session;
        const Rom rom = session.select(pattern);
        const DevicePath now = FileStructure(session).rename(rom, path, renamed);
        Report(context, rom, "renamed " + path.text + " to " + now.text,
               {{"path", path.text}, {"newPath", now.text}, {"newName", EntryText(now.name, now.extension)}});
    };
}

// --- format ----------------------------------------------------------------

// What a format loses beyond the files: on EPROM, the pages used so far.
std::string LostForGood(const FormatPlan &plan) {
    // Empty text stands for no loss beyond the files; both callers test for that before adding
    // words of their own.
    return plan.eprom ? CauseText(Cause::EpromFormat, {{"pages", std::to_string(plan.pagesLeft)}}) : "";
}

bool Confirmed(const Rom &rom, const FormatPlan &plan) {
    const std::string lost = LostForGood(plan);
    // The question goes to standard error, which keeps standard output for the result. The
    // temporary string behind c_str() lives until the whole fprintf call ends, so the pointer
    // stays valid.
    std::fprintf(stderr, "Format %s? Every file on it is lost.%s [y/N] ", RomText(rom).c_str(),
                 lost.empty() ? "" : (" " + lost + ".").c_str());
    std::fflush(stderr);
    char answer[16] = {0};
    // End of input or a read error counts as no. Otherwise the first character alone decides: "y"
    // and "Yes" accept, while an empty line or a leading space refuses.
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
    return answer[0] == 'y' || answer[0] == 'Y';
}

Runner PrepareFormat(const std::string &romArgument, bool yes) {
    const std::string pattern = ParseRomPattern(romArgument);
    // Refused while the command is prepared, before a device is selected or a question printed
    // that no terminal could answer. With --yes standard input is not looked at.
    if (!yes && !isatty(STDIN_FILENO)) {
        throw UsageError("format asks for confirmation on a terminal; give --yes to format without asking");
    }
    return [pattern, yes](Context &context) {
        Session &session = *context.session;
        const Rom rom = session.select(pattern);
        // The plan comes from inside format, so the question is asked through this callback; with
        // --yes the condition stops early and Confirmed prints nothing.
        const FormatReport report =
            FileStructure(session).format(rom, [&](const FormatPlan &plan) { return yes || Confirmed(rom, plan); });
        // A negative page count is reported as null, so freePages is present in either case.
        nlohmann::json details = {{"freePages", report.pagesLeft >= 0 ? nlohmann::json(report.pagesLeft) : nlohmann::json()}};
        const std::string lost = LostForGood({report.eprom, report.pagesLeft});
        if (!lost.empty()) details["eprom"] = lost;
        // In JSON the loss has its own key, eprom, so done stays plain "formatted"; the printed
        // line, which drops the details, carries the loss in words.
        Report(context, rom, lost.empty() || context.options.json ? "formatted" : "formatted; " + lost, details);
    };
}

}  // namespace

void AddFileChangeCommands(CLI::App &app, const GlobalOptions &options, std::vector<Command> &commands) {
    struct Args {
        std::string rom, path, extra;
        bool force = false;
    };
    // A null pathHelp, extraName or forceHelp leaves that argument out of the subcommand, and its
    // field in Args keeps its initial value.
    auto add = [&](const char *name, const char *help, const char *pathHelp, const char *extraName, const char *extraHelp, bool extraRequired,
                   std::function<Runner(const Args &)> prepare, const char *forceHelp = nullptr, bool remote = false) {
        // CLI11 keeps references to these fields and fills them at parsing, after this function
        // has returned. They therefore sit on the heap, one set for each subcommand, kept alive by
        // the closure stored in commands.
        auto args = std::make_shared<Args>();
        CLI::App *sub = app.add_subcommand(name, help);
        if (forceHelp) sub->add_flag("--force", args->force, forceHelp);
        sub->add_option("ROM", args->rom, kRomHelp)->required();
        if (pathHelp) sub->add_option("PATH", args->path, pathHelp)->required();
        if (extraName) {
            CLI::Option *extra = sub->add_option(extraName, args->extra, extraHelp);
            if (extraRequired) extra->required();
        }
        // prepare runs when the stored closure is called, so it sees the parsed arguments rather
        // than the empty ones of this moment.
        commands.push_back({sub, true, [args, prepare] { return prepare(*args); }, remote});
    };
    const char *filePath = "File path from the root, e.g. /LOGS/DAY1.1";
    const char *directoryPath = "Directory path from the root, e.g. /LOGS";
    const char *anyPath = "Path of a file or a directory from the root";
    const char *localFile = "Local file, or - for standard input (the default)";
    add("put", "Write a local file, or standard input, to a file of a device (--force replaces one)", filePath,
        "LOCALFILE", localFile, false, [](const Args &a) { return PreparePut(a.rom, a.path, a.extra, a.force); },
        "Replace the file when it exists: the old contents stay until the new ones are written whole", true);
    const std::string appendHelp =
        "Append a local file, or standard input, to an add-file (NAME." + std::to_string(kAddFileExtension) + ")";
    add("append", appendHelp.c_str(), filePath, "LOCALFILE", localFile, false,
        [](const Args &a) { return PrepareAppend(a.rom, a.path, a.extra); }, nullptr, true);
    add("rm", "Remove a file", filePath, nullptr, nullptr, false,
        [](const Args &a) { return PrepareRemove(a.rom, a.path); }, nullptr, true);
    add("mkdir", "Make a directory", directoryPath, nullptr, nullptr, false,
        [](const Args &a) { return PrepareDirectory(a.rom, a.path, true); }, nullptr, true);
    add("rmdir", "Remove an empty directory", directoryPath, nullptr, nullptr, false,
        [](const Args &a) { return PrepareDirectory(a.rom, a.path, false); }, nullptr, true);
    // mv and the commands below leave remote at false: BusAccess has no call for what they do, so
    // their runners use context.session directly, where those above go through context.bus.
    add("mv", "Rename a file within its directory", filePath, "NEWNAME", "New name, NAME.EXT", true,
        [](const Args &a) { return PrepareMove(a.rom, a.path, a.extra); });
    add("protect", "Protect a file from removal; on a directory, set its flag, which protects nothing", anyPath,
        nullptr, nullptr, false, [](const Args &a) { return PrepareAttribute(a.rom, a.path, true); });
    add("unprotect", "Clear the attribute of a file, or the flag of a directory", anyPath, nullptr, nullptr, false,
        [](const Args &a) { return PrepareAttribute(a.rom, a.path, false); });
    // The pointer is followed only when format is prepared, so a --yes parsed after this
    // registration counts. The options object must outlive the commands.
    const GlobalOptions *global = &options;
    add("format", "Lay down an empty file structure, losing every file (asks first unless --yes)", nullptr, nullptr,
        nullptr, false, [global](const Args &a) { return PrepareFormat(a.rom, global->yes); });
}

}  // namespace ravo_tool
