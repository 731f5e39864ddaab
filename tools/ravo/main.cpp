// ravo: look at the devices on a Trel bus, their memory and their files, and
// change files, from the command line.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "errors.h"
#include "output.h"
#include "result_texts.h"
#include "virtual_bus.h"

namespace {

using namespace ravo_tool;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void AddGlobalOptions(CLI::App &app, GlobalOptions &options) {
    app.add_option("--port", options.port.port, "Port number (default 1)")->check(CLI::Range(0, 15));
    app.add_option("--type", options.port.type,
                   "Port type (default 5, the fast serial driver, when its module loads, else 1, the serial driver)")
        ->check(CLI::Range(0, 15));
    app.add_option("--device", options.device, "tty or virtual-bus socket to use as the port for this run");
    app.add_option("--virtual", options.virtualBus, "Run the virtual bus of this description inside the tool");
    app.add_flag("--save", options.save, "With --virtual: write the devices' memory back to the description");
    app.add_flag("--json", options.json, "Print one JSON document instead of text");
    app.add_flag("--yes", options.yes, "Do not ask before formatting");
}

void CheckGlobalOptions(const CLI::App &app, const GlobalOptions &options) {
    // An empty path would silently leave the port where it was.
    if (app.count("--device") && options.device.empty()) throw UsageError("--device names no path");
    if (app.count("--virtual") && options.virtualBus.empty()) throw UsageError("--virtual names no description");
    if (!options.device.empty() && !options.virtualBus.empty()) {
        throw UsageError("--device and --virtual both name the port; give one of them");
    }
    if (options.save && options.virtualBus.empty()) throw UsageError("--save needs --virtual");
}

// Points port n of the serial driver at path for this process only.
void PointPortAt(int port, const std::string &path) {
    std::string variable = "RAVO_COM" + std::to_string(port);
    if (setenv(variable.c_str(), path.c_str(), 1) != 0) throw UsageError("cannot set " + variable);
}

// What the command prints waits until the bus is saved, so that a failed save
// is told before the command says what it wrote.
void HoldBackOutput() {
    static char held[1 << 20];
    std::setvbuf(stdout, held, _IOFBF, sizeof held);
}

// After a failed command: its failure is what the tool reports, a failed
// save of what it left on the devices is told on the way.
void SaveAfterFailure(VirtualBus &bus) {
    try {
        bus.save();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ravo: %s\n", error.what());
    }
}

int RunCommand(const Command &command, const GlobalOptions &options) {
    Runner runner = command.prepare();
    std::unique_ptr<VirtualBus> bus;
    if (!options.virtualBus.empty()) {
        bus = std::make_unique<VirtualBus>(options.virtualBus);
        if (options.save) {
            bus->checkSavable();
            HoldBackOutput();
        }
        PointPortAt(options.port.port, bus->socketPath());
    } else if (!options.device.empty()) {
        PointPortAt(options.port.port, options.device);
    }
    Context context{nullptr, options, nlohmann::json::object()};
    try {
        std::optional<Session> session;
        if (command.needsSession) {
            session.emplace(options.port);
            context.session = &*session;
        }
        runner(context);
    } catch (...) {
        // The file mirrors the devices: what a failed command left on them is
        // saved as well.
        if (bus && options.save) SaveAfterFailure(*bus);
        throw;
    }
    if (bus && options.save) bus->save();
    if (options.json) PrintJson(context.document);
    return context.exitStatus;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"ravo: devices, memory and files on a Trel bus", "ravo"};
    app.require_subcommand(1);
    app.fallthrough();
    GlobalOptions options;
    AddGlobalOptions(app, options);
    std::vector<Command> commands;
    AddDeviceCommands(app, options, commands);
    AddFileReadCommands(app, options, commands);
    AddFileChangeCommands(app, options, commands);
    AddCheckCommand(app, options, commands);
#ifdef RAVO_WITH_MOUNT
    AddMountCommand(app, options, commands);
#endif

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &help) {
        return app.exit(help);
    } catch (const CLI::ParseError &error) {
        app.exit(error);
        return kExitUsage;
    }

    try {
        CheckGlobalOptions(app, options);
        options.port.type = ChoosePortType(options.port.type);
        for (const Command &command : commands) {
            if (command.app->parsed()) return RunCommand(command, options);
        }
        throw UsageError("no command given");
    } catch (const UsageError &error) {
        std::fprintf(stderr, "ravo: %s\n", error.what());
        return kExitUsage;
    } catch (const OperationFailed &failure) {
        const char *cause = failure.cause() != nullptr ? failure.cause() : ResultTextOf(failure.code());
        std::fprintf(stderr, "ravo: %s failed: %s (%d)\n", failure.what(), cause, static_cast<int>(failure.code()));
        return kExitFailed;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ravo: %s\n", error.what());
        return kExitFailed;
    }
}
