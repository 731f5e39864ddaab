// put, append, rm, mkdir, rmdir, mv, protect, unprotect, format: commands that
// change a device's file structure. Every argument is checked before the
// session starts; on EPROM devices the change runs as a program job.
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "commands.h"
#include "errors.h"
#include "file_changes.h"
#include "local_file.h"
#include "output.h"
#include "program_job.h"
#include "progress.h"

namespace ravo_tool {

namespace {

// The device the pattern names, made current, with its memory type.
struct Target {
    Rom rom;
    int memoryType;
};

// Selection comes first because the family properties are asked for the one device that matched
// the pattern.
Target SelectTarget(Session &session, const std::string &pattern) {
    Rom rom = session.selectMatching(pattern);
    RavoFamilyProperties properties = session.familyProperties(rom);
    return {rom, properties.memoryType};
}

// With --json nothing is printed here: the result goes into context.document, where a key in
// details replaces "rom" or "done" if it has the same name. Left out, details is a null value and
// the loop adds nothing.
void Report(Context &context, const Rom &rom, const std::string &done, nlohmann::json details = {}) {
    if (context.options.json) {
        context.document = {{"rom", RomText(rom)}, {"done", done}};
        for (auto &item : details.items()) context.document[item.key()] = item.value();
        return;
    }
    std::printf("%s: %s\n", RomText(rom).c_str(), done.c_str());
}

// Makes the path's directory current.
Session &InDirectory(Session &session, const DevicePath &path) {
    // Returning the session lets this call stand inside ChangeSite's initializer list, so that the
    // directory is changed before the scope is constructed.
    session.changeDirectory(path.directories, path.text);
    return session;
}

// The device and directory a change works in, and the program job that wraps
// the change on EPROM devices.
struct ChangeSite {
    // The order is select the device, change its directory, then open the scope. Each command
    // calls scope.commit itself after its change succeeded; an exception before that destroys the
    // scope without a commit.
    ChangeSite(Session &session, const std::string &pattern, const DevicePath &path)
        : target(SelectTarget(session, pattern)), scope(InDirectory(session, path), target.rom, target.memoryType) {}

    // Must stay declared above scope: members are initialized in declaration order, and scope's
    // arguments read target.rom and target.memoryType.
    Target target;
    ChangeScope scope;
};

// --- put -----------------------------------------------------------------

Runner PreparePut(const std::string &romArgument, const std::string &pathArgument, const std::string &local) {
    // As in the other Prepare functions, parsing and checks run now and only the returned lambda
    // touches the device. It captures copies, because the argument references need not live until
    // it runs.
    std::string pattern = ParseRomPattern(romArgument);
    DevicePath path = ParseFilePath(pathArgument);
    if (path.extension == kAddFileExtension) throw UsageError("'" + path.text + "' is an add-file: use append");
    // The whole local file is in memory before the session starts, so an unreadable or oversized
    // one cannot leave a half-written file on the device.
    std::vector<uint8_t> data = ReadLocalData(local, kMaxFileBytes);
    return [pattern, path, data](Context &context) {
        Session &session = *context.session;
        ChangeSite site(session, pattern, path);
        const std::string size = CountText(static_cast<long>(data.size()), "byte");
        {
            // The inner block destroys the Progress object before the commit and the report, and
            // also when WriteNewFile throws.
            Progress progress("writing " + size + " to " + path.text);
            WriteNewFile(session, path.name, path.extension, data, path.text);
        }
        site.scope.commit(path.text);
        Report(context, site.target.rom, "wrote " + size + " to " + path.text, {{"path", path.text}, {"size", data.size()}});
    };
}

// --- append --------------------------------------------------------------

Runner PrepareAppend(const std::string &romArgument, const std::string &pathArgument, const std::string &local) {
    std::string pattern = ParseRomPattern(romArgument);
    DevicePath path = ParseFilePath(pathArgument);
    // The mirror of the check in put: between them, extension 100 goes to append alone and the
    // other file extensions go to put.
    if (path.extension != kAddFileExtension) {
        throw UsageError("'" + path.text + "' is not an add-file (extension 100)");
    }
    std::vector<uint8_t> data = ReadLocalData(local, kMaxFileBytes);
    // Empty input is refused here, before a device is selected or a scope opened for a change that
    // would add nothing.
    if (data.empty()) throw UsageError("nothing to append to '" + path.text + "'");
    return [pattern, path, data](Context &context) {
        Session &session = *context.session;
        ChangeSite site(session, pattern, path);
        // The append returns what programming it needs, and commit has to be given that value; the
        // other commands call commit with the text alone.
        const Programming needs = AppendToAddFile(session, path.name, data, path.text);
        site.scope.commit(path.text, needs);
        Report(context, site.target.rom, "appended " + CountText(static_cast<long>(data.size()), "byte") + " to " + path.text,
               {{"path", path.text}, {"size", data.size()}});
    };
}

// --- rm, protect, unprotect -----------------------------------------------

Runner PrepareRemove(const std::string &romArgument, const std::string &pathArgument) {
    std::string pattern = ParseRomPattern(romArgument);
    DevicePath path = ParseFilePath(pathArgument);
    return [pattern, path](Context &context) {
        Session &session = *context.session;
        ChangeSite site(session, pattern, path);
        // The entry is built from name and extension only. The directory is not part of it, so the
        // call depends on ChangeSite having made the right directory current.
        FileEntry entry = MakeEntry(path.name, path.extension);
        // A failed removal has to throw here, since the next lines commit and report success
        // unconditionally.
        RequireFiles(RavoDeleteFile(session.handle(), session.state(), &entry), "removing " + path.text, 1);
        site.scope.commit(path.text);
        Report(context, site.target.rom, "removed " + path.text, {{"path", path.text}});
    };
}

// What protect and unprotect did. A directory's flag is stored and shown but
// protects nothing, and the message says so.
std::string AttributeDone(const DevicePath &path, bool directory, bool protect) {
    // The directory flag is tested first so that the plain word "protected" is never used for a
    // directory.
    if (!directory) return (protect ? "protected " : "unprotected ") + path.text;
    return (protect ? "set the flag of directory " : "cleared the flag of directory ") + path.text +
           " (a directory's flag protects nothing)";
}

// A file takes attribute 1, a directory (a path without extension) 2.
Runner PrepareAttribute(const std::string &romArgument, const std::string &pathArgument, bool protect) {
    std::string pattern = ParseRomPattern(romArgument);
    DevicePath path = ParseDevicePath(pathArgument);
    if (path.isRoot) throw UsageError("the root directory has no attribute");
    // A negative extension means the path was given without one. It is replaced by
    // kDirectoryExtension below, because the directory's entry is looked up under that value.
    bool directory = path.extension < 0;
    int extension = directory ? kDirectoryExtension : path.extension;
    // Protecting a file gives 1, protecting a directory gives 2, and unprotecting either gives 0.
    int attribute = protect ? (directory ? 2 : 1) : 0;
    return [pattern, path, extension, attribute, directory, protect](Context &context) {
        Session &session = *context.session;
        ChangeSite site(session, pattern, path);
        FileEntry entry = MakeEntry(path.name, extension);
        // Any nonzero attribute counts as setting, so 1 and 2 share the wording.
        std::string what = (attribute ? "setting the attribute of " : "clearing the attribute of ") + path.text;
        RequireFiles(RavoAttribute(session.handle(), session.state(), static_cast<int16_t>(attribute), &entry), what, 1);
        site.scope.commit(path.text);
        Report(context, site.target.rom, AttributeDone(path, directory, protect),
               {{"path", path.text}, {"attribute", attribute}});
    };
}

// --- mkdir, rmdir ----------------------------------------------------------

Runner PrepareDirectory(const std::string &romArgument, const std::string &pathArgument, bool make) {
    std::string pattern = ParseRomPattern(romArgument);
    DevicePath path = ParseDirectoryPath(pathArgument);
    // The root has no name in a parent directory that the call below could be given, so both
    // directions stop here, each with its own message.
    if (path.isRoot) throw UsageError(make ? "the root directory always exists" : "the root directory cannot be removed");
    return [pattern, path, make](Context &context) {
        Session &session = *context.session;
        ChangeSite site(session, pattern, path);
        uint8_t name[4];
        // Exactly four bytes are copied, with no terminator. The captured path is const inside the
        // lambda, so the call gets this local array instead.
        std::memcpy(name, path.name.data(), 4);
        // One library call does both jobs: 0 makes the directory and 1 removes it.
        RequireFiles(RavoDirectoryMR(session.handle(), session.state(), make ? 0 : 1, name),
                (make ? "making directory " : "removing directory ") + path.text, 1);
        site.scope.commit(path.text);
        Report(context, site.target.rom, (make ? "made directory " : "removed directory ") + path.text,
               {{"path", path.text}});
    };
}

// --- mv --------------------------------------------------------------------

Runner PrepareMove(const std::string &romArgument, const std::string &pathArgument, const std::string &newName) {
    std::string pattern = ParseRomPattern(romArgument);
    DevicePath path = ParseFilePath(pathArgument);
    DevicePath renamed = ParseFileName(newName);
    // Comparing the two tests refuses a change in either direction: 100 to 5 and 5 to 100 both
    // fail, while 100 to 100 and 5 to 7 pass. The counter file check below works the same way.
    if ((path.extension == kAddFileExtension) != (renamed.extension == kAddFileExtension)) {
        throw UsageError("an add-file keeps extension 100, and no other file can take it");
    }
    if ((renamed.extension == kCounterFileExtension) != (path.extension == kCounterFileExtension)) {
        throw UsageError("a counter file keeps extension 101, and no other file can take it");
    }
    return [pattern, path, renamed](Context &context) {
        Session &session = *context.session;
        ChangeSite site(session, pattern, path);
        // Only the name and extension of the new name are used. The directory comes from the old
        // path through ChangeSite, so a rename cannot move a file elsewhere.
        RenameFile(session, path.name, path.extension, renamed.name, renamed.extension, path.text, renamed.text);
        site.scope.commit(path.text);
        Report(context, site.target.rom, "renamed " + path.text + " to " + renamed.text,
               {{"path", path.text}, {"newName", renamed.text}});
    };
}

// --- format ----------------------------------------------------------------

bool Confirmed(const Rom &rom) {
    // The question goes to standard error, which keeps standard output for the command's result.
    std::fprintf(stderr, "Format %s? Every file on it is lost. [y/N] ", RomText(rom).c_str());
    std::fflush(stderr);
    char answer[16] = {0};
    // End of input or a read error counts as no.
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
    // Only the first character decides: "y" and "Yes" accept, while an empty line or a leading
    // space refuses.
    return answer[0] == 'y' || answer[0] == 'Y';
}

Runner PrepareFormat(const std::string &romArgument, bool yes) {
    std::string pattern = ParseRomPattern(romArgument);
    // Without a terminal nobody could answer the question, so this fails before the session starts
    // rather than reading an answer from piped input.
    if (!yes && !isatty(STDIN_FILENO)) {
        throw UsageError("format asks for confirmation on a terminal; give --yes to format without asking");
    }
    return [pattern, yes](Context &context) {
        Session &session = *context.session;
        // Format has no path, so it selects the device directly instead of using ChangeSite, which
        // would also change the directory.
        Target target = SelectTarget(session, pattern);
        const std::string what = "formatting " + RomText(target.rom);
        // The question comes after selection so that it names the actual device and not the
        // pattern, and before the scope is constructed so that a refusal opens none.
        if (!yes && !Confirmed(target.rom)) throw OperationFailed::Refusal(what, CauseText(Cause::FormatNotConfirmed));
        ChangeScope scope(session, target.rom, target.memoryType);
        // Declared outside the block so that the result is checked only after the Progress object
        // is gone.
        int32_t result = 0;
        {
            Progress progress(what);
            result = RavoFormat(session.handle(), session.state());
        }
        RequireFiles(result, what, 1);
        scope.commit("the empty file structure");
        Report(context, target.rom, "formatted");
    };
}

}  // namespace

// Registers each command with the parser and pairs it with a closure that turns its parsed
// arguments into a Runner. Parsing happens after this function returns, so whatever the closures
// and options refer to must outlive it.
void AddFileChangeCommands(CLI::App &app, const GlobalOptions &options, std::vector<Command> &commands) {
    struct Args {
        std::string rom, path, extra;
    };
    // A null pathHelp or extraName leaves that argument out of the command, and its field in Args
    // stays empty; format passes null for both. extraRequired matters only when extraName is
    // given.
    auto add = [&](const char *name, const char *help, const char *pathHelp, const char *extraName, const char *extraHelp, bool extraRequired,
                   std::function<Runner(const Args &)> prepare) {
        // The parser keeps references to these strings and fills them later. The closure stored in
        // commands shares ownership, which keeps them alive after this call; a local Args would
        // leave the references dangling.
        auto args = std::make_shared<Args>();
        CLI::App *sub = app.add_subcommand(name, help);
        sub->add_option("ROM", args->rom, kRomHelp)->required();
        if (pathHelp) sub->add_option("PATH", args->path, pathHelp)->required();
        if (extraName) {
            CLI::Option *extra = sub->add_option(extraName, args->extra, extraHelp);
            if (extraRequired) extra->required();
        }
        // prepare must not be called before parsing, when the strings are still empty, so it is
        // wrapped in a closure here.
        commands.push_back({sub, true, [args, prepare] { return prepare(*args); }});
    };
    const char *filePath = "File path from the root, e.g. /LOGS/DAY1.1";
    const char *directoryPath = "Directory path from the root, e.g. /LOGS";
    const char *anyPath = "Path of a file or a directory from the root";
    const char *localFile = "Local file, or - for standard input (the default)";
    add("put", "Write a local file, or standard input, to a new file of a device", filePath, "LOCALFILE", localFile,
        false, [](const Args &a) { return PreparePut(a.rom, a.path, a.extra); });
    add("append", "Append a local file, or standard input, to an add-file (NAME.100)", filePath, "LOCALFILE",
        localFile, false, [](const Args &a) { return PrepareAppend(a.rom, a.path, a.extra); });
    add("rm", "Remove a file", filePath, nullptr, nullptr, false,
        [](const Args &a) { return PrepareRemove(a.rom, a.path); });
    // mkdir and rmdir share one function, as protect and unprotect do; the last argument picks the
    // direction.
    add("mkdir", "Make a directory", directoryPath, nullptr, nullptr, false,
        [](const Args &a) { return PrepareDirectory(a.rom, a.path, true); });
    add("rmdir", "Remove an empty directory", directoryPath, nullptr, nullptr, false,
        [](const Args &a) { return PrepareDirectory(a.rom, a.path, false); });
    // The one command whose extra argument is required, since a rename has no default for the new
    // name.
    add("mv", "Rename a file within its directory", filePath, "NEWNAME", "New name, NAME.EXT", true,
        [](const Args &a) { return PrepareMove(a.rom, a.path, a.extra); });
    add("protect", "Protect a file from removal; on a directory, set its flag, which protects nothing", anyPath,
        nullptr, nullptr, false, [](const Args &a) { return PrepareAttribute(a.rom, a.path, true); });
    add("unprotect", "Clear the attribute of a file, or the flag of a directory", anyPath, nullptr, nullptr, false,
        [](const Args &a) { return PrepareAttribute(a.rom, a.path, false); });
    // The pointer delays reading yes until the command is prepared. Copying the value here would
    // freeze it before the command line is parsed, and --yes would have no effect.
    const GlobalOptions *global = &options;
    add("format", "Lay down an empty file structure, losing every file (asks first unless --yes)", nullptr, nullptr,
        nullptr, false, [global](const Args &a) { return PrepareFormat(a.rom, global->yes); });
}

}  // namespace ravo_tool
