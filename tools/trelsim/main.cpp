// trelsim --bus BUS.json [--socket PATH] [--pty] [--control PATH] [--realtime]
//         [--latency MS[,JITTER[,SEED]]] [--save[=PATH]] [--no-wait] [--trace]
//
// Serves the bus that BUS.json describes as a virtual serial port. Prints
// "socket PATH", "pty PATH", "control PATH" and "ready" on stdout; SIGINT or
// SIGTERM ends it, printing the line statistics (and with --save first
// writing the bus back, unless it is the bus file and the bus is as that
// file describes it). With --save the file saved to is locked from before
// the bus is read until after it is written back (sim/description_lock.h).
// Exit status: 0 done, 1 the port could not be served, the bus not saved or
// its file is in use, 2 bad input (a save path that cannot be written
// included).
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <system_error>

#include <CLI/CLI.hpp>

#include "sim/bus_description.h"
#include "sim/control_socket.h"
#include "sim/description_lock.h"
#include "sim/line_stats.h"
#include "sim/server.h"

namespace {

constexpr int kExitServeFailed = 1;
constexpr int kExitBadInput = 2;

struct Options {
    std::string bus;
    std::string socket;
    std::string control;
    bool pty = false;
    bool realtime = false;
    std::string latency;
    bool trace = false;
    bool save = false;
    bool noWait = false;
    std::string savePath;
};

std::string SavePath(const Options &options) { return options.savePath.empty() ? options.bus : options.savePath; }

void PrintError(const std::string &message) { std::fprintf(stderr, "trelsim: %s\n", message.c_str()); }

void WaitForEndSignal(const sigset_t &signals) {
    int received = 0;
    while (sigwait(&signals, &received) != 0) {
    }
}

bool EndSignalPending(const sigset_t &signals) {
    sigset_t pending;
    sigpending(&pending);
    for (const int signal : {SIGINT, SIGTERM})
        if (sigismember(&signals, signal) == 1 && sigismember(&pending, signal) == 1) return true;
    return false;
}

// Writes the bus back as --save asks, leaving the bus file alone while the
// bus is as it describes; returns the path saved to.
std::string Save(const Options &options, const trelsim::Server &server, const trelsim::BusDescription &loaded) {
    const std::string path = SavePath(options);
    const trelsim::BusDescription now = server.snapshot();
    if (path != options.bus || !trelsim::DescribeTheSameBus(now, loaded)) trelsim::SaveBusDescription(now, path);
    return path;
}

int Serve(const Options &options, const trelsim::BusDescription &description, const sigset_t &endSignals) {
    trelsim::Server server(description);
    server.setRealtime(options.realtime);
    if (options.trace) server.setTrace([](const std::string &line) { std::fprintf(stderr, "trace: %s\n", line.c_str()); });
    server.setNotice(PrintError);
    std::optional<trelsim::ControlSocket> control;
    if (!options.control.empty()) {
        trelsim::SaveNow save;
        if (options.save) save = [&] { return Save(options, server, description); };
        control.emplace(server, save);
    }
    try {
        if (!options.socket.empty()) {
            server.listen(options.socket);
            std::printf("socket %s\n", options.socket.c_str());
        }
        if (options.pty) std::printf("pty %s\n", server.openPty().c_str());
        if (control) {
            control->listen(options.control);
            std::printf("control %s\n", options.control.c_str());
        }
    } catch (const std::system_error &error) {
        PrintError(error.what());
        return kExitServeFailed;
    }
    server.start();
    if (control) control->start();
    std::printf("ready\n");
    std::fflush(stdout);

    WaitForEndSignal(endSignals);
    if (control) control->stop();
    server.stop();
    int status = 0;
    if (options.save) {
        try {
            Save(options, server, description);
        } catch (const trelsim::DescriptionError &error) {
            PrintError(error.what());
            status = kExitServeFailed;
        }
    }
    std::printf("%s", trelsim::FormatStats(server.stats()).c_str());
    if (description.adapter == trelsim::AdapterModel::Active)
        std::printf("%s", trelsim::FormatChipStats(server.chipStats()).c_str());
    std::fflush(stdout);
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    // Blocked from the start, so that an end signal is never lost: before the
    // serving thread runs it waits for sigwait, which alone sees them.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    Options options;
    CLI::App app{"Serves a virtual Trel bus as a serial port"};
    app.add_option("--bus", options.bus, "bus description (JSON)")->required();
    app.add_option("--socket", options.socket, "Unix socket to serve the port on");
    app.add_flag("--pty", options.pty, "also serve a pseudo-terminal");
    app.add_option("--control", options.control,
                   "Unix socket that takes one JSON request a line: attach, detach, alarm, save, devices");
    app.add_flag("--realtime", options.realtime, "echoes at the pace of the line");
    app.add_option("--latency", options.latency,
                   "socket echoes no sooner than MS after their write, plus a seeded draw from 0 to JITTER ms "
                   "(replaces the description's latency); MS and JITTER add up to 90 ms at most, as the serial "
                   "driver waits about 100 ms for an echo")
        ->type_name("MS[,JITTER[,SEED]]");
    app.add_flag("--trace", options.trace, "trace bus activity on stderr");
    app.add_option("--save", options.savePath,
                   "at exit write the bus back (to the bus file, or to PATH); the file is locked meanwhile")
        ->expected(0, 1);
    app.add_flag("--no-wait", options.noWait, "with --save, fail at once when another run holds the file's lock");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : kExitBadInput;
    }
    options.save = app.count("--save") > 0;
    if (options.socket.empty() && !options.pty) {
        PrintError("give --socket PATH, --pty or both");
        return kExitBadInput;
    }
    if (options.noWait && !options.save) {
        PrintError("--no-wait needs --save");
        return kExitBadInput;
    }

    trelsim::DescriptionLock lock;
    try {
        if (options.save)
            lock = trelsim::DescriptionLock(SavePath(options),
                                            {!options.noWait, PrintError, [&] { return EndSignalPending(endSignals); }});
    } catch (const trelsim::DescriptionError &error) {
        PrintError(error.what());
        return kExitServeFailed;
    }
    trelsim::BusDescription description;
    try {
        description = trelsim::LoadBusDescription(options.bus);
        if (!options.latency.empty()) description.latency = trelsim::ParseLatencyOption(options.latency);
        if (options.save) trelsim::CheckBusDescriptionSavable(SavePath(options));
    } catch (const trelsim::DescriptionError &error) {
        PrintError(error.what());
        return kExitBadInput;
    }
    return Serve(options, description, endSignals);
}
