// The tool's commands. Each one registers a CLI11 subcommand and, once the
// command line is parsed, checks its arguments (before any device is touched)
// and hands back the runner that does the work in a session.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "bus_access.h"
#include "client.h"

namespace ravo_tool {

// The help of every ROM argument.
constexpr char kRomHelp[] = "Registration number, or a unique prefix of it";

struct GlobalOptions {
    PortChoice port;
    std::string portName;  // how messages name the port, where not by its path
    std::string device;
    std::string virtualBus;
    std::string control;  // with virtualBus: the control socket that makes its devices come and go
    bool save = false;
    bool noWait = false;  // with --save: fail when another run holds the description
    bool json = false;
    bool yes = false;
    bool quiet = false;     // no progress
    bool progress = false;  // progress even where standard error is no terminal
    // --remote: the commands that can run through a gateway run through it.
    std::string remote;  // mqtt://HOST[:PORT]/PREFIX/NAME
    std::string remoteUsername, remotePasswordFile, remoteTlsCa;
};

struct Context {
    Session *session;  // null for commands that need no session, and through a gateway
    BusAccess *bus;    // the bus of the commands that also run through a gateway
    const GlobalOptions &options;
    nlohmann::json document;  // printed at the end with --json, unless null
    int exitStatus = 0;       // the tool's exit status when the runner returns
};

using Runner = std::function<void(Context &)>;

struct Command {
    CLI::App *app;
    bool needsSession;
    std::function<Runner()> prepare;  // throws UsageError
    bool remote = false;  // runs through a gateway too: it uses the context's bus only
};

void AddDeviceCommands(CLI::App &app, const GlobalOptions &options, std::vector<Command> &commands);
void AddFileReadCommands(CLI::App &app, const GlobalOptions &options, std::vector<Command> &commands);
void AddFileChangeCommands(CLI::App &app, const GlobalOptions &options, std::vector<Command> &commands);
void AddCheckCommand(CLI::App &app, const GlobalOptions &options, std::vector<Command> &commands);
void AddResumeCommand(CLI::App &app, const GlobalOptions &options, std::vector<Command> &commands);
void AddWatchCommand(CLI::App &app, const GlobalOptions &options, std::vector<Command> &commands);
// Built when libfuse 3 is there (RAVO_WITH_MOUNT).
void AddMountCommand(CLI::App &app, const GlobalOptions &options, std::vector<Command> &commands);
// Built with the gateway (RAVO_WITH_GATEWAY): `ravo gateway`, and the bus
// of --remote, connected to the gateway the options name.
void AddGatewayCommand(CLI::App &app, const GlobalOptions &options, std::vector<Command> &commands);
std::unique_ptr<BusAccess> ConnectRemoteBus(const GlobalOptions &options);

}  // namespace ravo_tool
