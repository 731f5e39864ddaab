// ravo: look at the devices on a Trel bus, their memory and their files, and
// change files, from the command line.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "errors.h"
#include "failure.h"
#include "help.h"
#include "output.h"
#include "progress.h"
#include "virtual_bus.h"

namespace {

using namespace ravo_tool;

// Each option is bound to a field of options, so the fields hold what was typed only after
// app.parse has run, and options has to live at least that long. The checks attached here look at
// one value at a time; CheckGlobalOptions judges combinations afterwards.
void AddGlobalOptions(CLI::App &app, GlobalOptions &options) {
    // One range check serves both --port and --type. The emptied description keeps CLI11 from
    // adding its own range text to the help, which already says 0 to 15.
    const auto port = CLI::Range(0, 15).description("");
    app.add_option("--port", options.port.port, "Port number, 0 to 15 (default 1)")->type_name("N")->check(port);
    app.add_option("--type", options.port.type,
                   "Port type, 0 to 15 (default 5, the fast serial driver, when its module loads, else 1, the serial "
                   "driver)")
        ->type_name("N")
        ->check(port);
    app.add_option("--device", options.device, "Use this tty or virtual-bus socket as the port for this run")
        ->type_name("PATH");
    app.add_option("--virtual", options.virtualBus, "Run the virtual bus of this description inside the tool")
        ->type_name("FILE");
    app.add_option("--control", options.control,
                   "With --virtual, also serve its control socket here, through which devices arrive and leave "
                   "(as trelsim --control)")
        ->type_name("PATH");
    app.add_flag("--save", options.save, "With --virtual, write the devices' memory back to the description");
    app.add_flag("--no-wait", options.noWait,
                 "With --save, fail at once when another run is using the description instead of waiting for it");
    app.add_flag("--json", options.json, "Print one JSON document instead of text, for failures too");
    app.add_flag("--yes", options.yes, "Format without asking first");
    app.add_flag("--quiet", options.quiet, "Show no progress");
    app.add_flag("--progress", options.progress, "Show progress even where standard error is no terminal");
    app.add_option("--remote", options.remote,
                   "Run the command through the gateway at mqtt://HOST[:PORT]/PREFIX/NAME (mqtts:// for TLS): "
                   "list, ls, tree, cat, put, append, rm, mkdir, rmdir, info and dump")
        ->type_name("URL");
    app.add_option("--remote-username", options.remoteUsername, "With --remote, the broker user name")
        ->type_name("USER");
    app.add_option("--remote-password-file", options.remotePasswordFile,
                   "With --remote, the file that holds the broker password alone")
        ->type_name("FILE");
    app.add_option("--remote-tls-ca", options.remoteTlsCa,
                   "With --remote and mqtts://, the CA file the broker's certificate is checked against")
        ->type_name("FILE");
}

// --remote takes the port options of the gateway's host, not of this one.
void CheckRemoteOptions(const CLI::App &app, const GlobalOptions &options) {
    // app.count tells whether an option was typed, whatever its value, so the three options that
    // serve --remote are refused without it even when they are given an empty value.
    if (options.remote.empty()) {
        for (const char *option : {"--remote-username", "--remote-password-file", "--remote-tls-ca"})
            if (app.count(option)) throw UsageError(std::string(option) + " needs --remote");
        return;
    }
    // --control and --no-wait need no place in this list: CheckGlobalOptions has already refused
    // them without --virtual and --save, and those two are refused here.
    for (const char *option : {"--port", "--type", "--device", "--virtual", "--save"})
        if (app.count(option))
            throw UsageError(std::string(option) + " names a port of this host; with --remote the gateway's host has the port");
    if (!options.remotePasswordFile.empty() && options.remoteUsername.empty())
        throw UsageError("--remote-password-file needs --remote-username");
}

// Throws UsageError for the first conflict it meets. main calls it before a port type is chosen or
// a command runs, so a refused combination has touched no device.
void CheckGlobalOptions(const CLI::App &app, const GlobalOptions &options) {
    // An empty path would silently leave the port where it was.
    if (app.count("--device") && options.device.empty()) throw UsageError("--device names no path");
    // Later code takes an empty virtualBus to mean that the option was not given, so an empty
    // value would run the command on the real port.
    if (app.count("--virtual") && options.virtualBus.empty()) throw UsageError("--virtual names no description");
    if (!options.device.empty() && !options.virtualBus.empty()) {
        throw UsageError("--device and --virtual both name the port; give one of them");
    }
    if (app.count("--control") && options.control.empty()) throw UsageError("--control names no path");
    if (!options.control.empty() && options.virtualBus.empty()) throw UsageError("--control needs --virtual");
    if (options.save && options.virtualBus.empty()) throw UsageError("--save needs --virtual");
    // The rules chain: --no-wait needs --save, and the line before has made sure that --save comes
    // with --virtual.
    if (options.noWait && !options.save) throw UsageError("--no-wait needs --save");
    if (options.quiet && options.progress) throw UsageError("--quiet and --progress ask for opposites; give one");
    CheckRemoteOptions(app, options);
}

// Points port n of the serial driver at path for this process only.
void PointPortAt(int port, const std::string &path) {
    // Port 3 gives RAVO_COM3. The 1 passed to setenv replaces a value inherited from the
    // environment. This has to happen before RunInSession creates the Session for that port.
    std::string variable = "RAVO_COM" + std::to_string(port);
    if (setenv(variable.c_str(), path.c_str(), 1) != 0) throw UsageError("cannot set " + variable);
}

// What the command prints waits until the bus is saved, so that a failed save
// is told before the command says what it wrote.
void HoldBackOutput() {
    // The buffer is static because stdout goes on using it until the process ends. setvbuf has to
    // come before the first output on the stream. It holds 1,048,576 bytes; longer output starts
    // to go out once it is full.
    static char held[1 << 20];
    std::setvbuf(stdout, held, _IOFBF, sizeof held);
}

// After a failed command: its failure is what the tool reports, a failed
// save of what it left on the devices is told on the way.
void SaveAfterFailure(VirtualBus &bus) {
    // This runs inside RunCommand's catch block. An exception leaving it would take the place of
    // the command's own failure, so it is printed and dropped here.
    try {
        bus.save();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ravo: %s\n", error.what());
    }
}

// The session and the bus live only as long as this call. The pointers put into context dangle
// once it returns, so the caller may then read only document and exitStatus. The locals are
// destroyed in reverse order: the bus before the session it uses, the progress last.
void RunInSession(const Command &command, const Runner &runner, Context &context) {
    DrawnProgress progress;
    std::optional<Session> session;
    std::optional<LocalBus> bus;
    // For a command that needs no session, context.session and context.bus stay null as RunCommand
    // set them.
    if (command.needsSession) {
        session.emplace(context.options.port, context.options.portName);
        session->setProgress(progress);
        context.session = &*session;
        context.bus = &bus.emplace(*session);
    }
    try {
        runner(context);
    } catch (JobCut &cut) {
        // A program job cut part-way is kept, and the failure names the command that finishes it.
        if (session) session->explain(cut);
        KeepCutJob(cut);
        throw;
    } catch (OperationFailed &failure) {
        // The exception is caught by reference and passed on with a bare throw, so what explain
        // changes in it is what main reports.
        if (session) session->explain(failure);
        throw;
    }
}

// The command through the gateway --remote names, which prints what it
// prints locally.
int RunRemotely(const Command &command, const GlobalOptions &options) {
    // A null remote marks a command that cannot run this way. It is refused before prepare and
    // before a connection is made.
    if (!command.remote) {
        throw UsageError(command.app->get_name() + " does not run through --remote; the commands that do are list, ls, "
                         "tree, cat, put, append, rm, mkdir, rmdir, info and dump");
    }
    // prepare runs before the connection, so a command it rejects does not reach the broker.
    Runner runner = command.prepare();
#ifdef RAVO_WITH_GATEWAY
    std::unique_ptr<BusAccess> bus = ConnectRemoteBus(options);
    // There is no Session behind a remote bus: the runner gets a null session and has to work
    // through bus alone.
    Context context{nullptr, bus.get(), options, nlohmann::json::object()};
    runner(context);
    if (options.json) PrintJson(context.document);
    return context.exitStatus;
#else
    throw UsageError("this ravo is built without the gateway, so --remote cannot be used");
#endif
}

// The order matters: prepare first, then the virtual bus, then the port pointed at it, then the
// session, and the save once the session is gone.
int RunCommand(const Command &command, const GlobalOptions &options) {
    if (!options.remote.empty()) return RunRemotely(command, options);
    Runner runner = command.prepare();
    std::unique_ptr<VirtualBus> bus;
    if (!options.virtualBus.empty()) {
        // Without --save the description is opened with no lock. With --save it is Wait, and
        // --no-wait turns that into NoWait.
        const VirtualBus::Lock lock = !options.save   ? VirtualBus::Lock::None
                                      : options.noWait ? VirtualBus::Lock::NoWait
                                                       : VirtualBus::Lock::Wait;
        bus = std::make_unique<VirtualBus>(options.virtualBus, lock, options.control);
        if (options.save) {
            // Asked before the command runs, while the devices are still unchanged.
            bus->checkSavable();
            HoldBackOutput();
        }
        PointPortAt(options.port.port, bus->socketPath());
    } else if (!options.device.empty()) {
        PointPortAt(options.port.port, options.device);
    }
    Context context{nullptr, nullptr, options, nlohmann::json::object()};
    try {
        RunInSession(command, runner, context);
    } catch (...) {
        // The file mirrors the devices: what a failed command left on them is
        // saved as well.
        if (bus && options.save) SaveAfterFailure(*bus);
        throw;
    }
    // RunInSession has returned, so its session is already destroyed. If save throws, the JSON
    // document below is not printed and main reports the failed save.
    if (bus && options.save) bus->save();
    // The document starts as an empty object, so a runner that adds nothing prints {}. Setting it
    // to null suppresses the printing.
    if (options.json && !context.document.is_null()) PrintJson(context.document);
    return context.exitStatus;
}

// A mistyped command, which CLI11 reports as a missing one: the first word
// it left over.
std::string UnknownCommand(const CLI::App &app) {
    // An empty result means that no mistyped command was found. Once a subcommand was recognised,
    // leftover words are its arguments and not a command name.
    if (!app.get_subcommands().empty()) return "";
    for (const std::string &word : app.remaining()) {
        // Unknown options are passed over: of the leftovers "--jsno lss" the answer is "lss".
        if (!word.empty() && word[0] != '-') return word;
    }
    return "";
}

// options holds what CLI11 had stored before it threw, so --json shapes this report only if it was
// stored by then.
int ParseFailure(const CLI::App &app, const CLI::ParseError &error, const GlobalOptions &options) {
    const std::string unknown = UnknownCommand(app);
    if (!unknown.empty()) return ReportUsageError(UnknownCommandText(app, unknown), options.json);
    // At most one subcommand is allowed, so front() is the one typed. A mistake in the arguments
    // of put points to "ravo help put".
    const CLI::App *command = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
    const std::string help = command ? "ravo help " + command->get_name() : "ravo help";
    return ReportUsageError(std::string(error.what()) + " (\"" + help + "\" shows the usage)", options.json);
}

}  // namespace

int main(int argc, char **argv) {
    // A reader that went away shows as a write error, told and ending with status 1.
    std::signal(SIGPIPE, SIG_IGN);
    CLI::App app{"devices, memory and files on a Trel bus", "ravo"};
    // Zero commands are allowed so that --write-manual can stand alone. A command that is really
    // missing is refused further down.
    app.require_subcommand(0, 1);
    // Lets global options follow the command, as in "ravo ls --json". Subcommands inherit this
    // setting when they are added, so it has to come before them.
    app.fallthrough();
    app.set_version_flag("--version", ToolVersion(), "Print the version of ravo and exit");
    GlobalOptions options;
    AddGlobalOptions(app, options);
    std::string manualDirectory;
    // An empty group name keeps the option out of the help.
    app.add_option("--write-manual", manualDirectory)->group("");
    std::vector<Command> commands;
    AddDeviceCommands(app, options, commands);
    AddFileReadCommands(app, options, commands);
    AddFileChangeCommands(app, options, commands);
    AddCheckCommand(app, options, commands);
    AddResumeCommand(app, options, commands);
    AddWatchCommand(app, options, commands);
#ifdef RAVO_WITH_MOUNT
    AddMountCommand(app, options, commands);
#endif
#ifdef RAVO_WITH_GATEWAY
    AddGatewayCommand(app, options, commands);
#endif
    // help gets no entry in commands; RequestedHelp answers it before the chosen command is looked
    // for.
    AddHelpCommand(app);
    DescribeCommands(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &help) {
        // The help and version exceptions derive from ParseError, so their handlers have to stand
        // before its own.
        return app.exit(help);
    } catch (const CLI::CallForVersion &version) {
        return app.exit(version);
    } catch (const CLI::ParseError &error) {
        return ParseFailure(app, error, options);
    }
    if (!manualDirectory.empty()) return WriteManual(app, manualDirectory) ? kExitDone : kExitFailed;
    if (!options.virtualBus.empty()) options.portName = "the virtual bus of " + options.virtualBus;

    int status = kExitDone;
    try {
        CheckGlobalOptions(app, options);
        // Stored back into options, from where RunInSession hands it to the Session.
        options.port.type = ChoosePortType(options.port.type);
        ConfigureProgress(options.quiet, options.progress);
        const std::string help = RequestedHelp(app);
        if (!help.empty()) {
            std::fputs(help.c_str(), stdout);
        } else {
            const Command *chosen = nullptr;
            for (const Command &command : commands) {
                if (command.app->parsed()) chosen = &command;
            }
            if (chosen == nullptr) throw UsageError("no command given; \"ravo help\" lists the commands");
            status = RunCommand(*chosen, options);
        }
    } catch (const UsageError &error) {
        status = ReportUsageError(error.what(), options.json);
    } catch (const ArgumentRefused &refused) {
        status = ReportUsageError(refused.what(), options.json);
    } catch (const OperationFailed &failure) {
        status = ReportFailure(failure, options.json);
    } catch (const std::exception &error) {
        status = ReportError(error.what(), options.json);
    }
    // Outcomes after parsing, failures included, meet here, so that output still waiting in stdout
    // is dealt with before the status is final.
    return FinishOutput(status);
}
