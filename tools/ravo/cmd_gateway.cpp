// gateway: the bus behind an MQTT broker, in the foreground until SIGTERM,
// SIGINT or SIGHUP. Its messages go to standard error (with the journal's
// priorities under a service manager); it ends with status 1 when it cannot
// start (a bad option, an unreadable password or TLS file) and never for a
// port that fails, which it opens again every interval.
#include <chrono>
#include <memory>
#include <stdexcept>

#include "client_bus.h"
#include "commands.h"
#include "errors.h"
#include "gateway.h"
#include "help.h"
#include "password_file.h"
#include "stop_signals.h"
#include "topics.h"

namespace ravo_tool {

namespace {

// Holds the command line as parsed. An empty string means the option was not given, which the
// checks in GatewayOptionsOf rely on.
struct GatewayArgs {
    std::string broker;
    std::string name;
    std::string topic = "ravo";
    int interval = 1000;
    bool allowWrites = false;
    std::string username, passwordFile;
    std::string tlsCa, tlsCert, tlsKey;
    std::string discovery;
    bool verbose = false;
};

// The options as the gateway takes them; UsageError for a bad one.
ravo_gateway::GatewayOptions GatewayOptionsOf(const GatewayArgs &args) {
    ravo_gateway::GatewayOptions options;
    auto url = ravo_gateway::ParseBrokerUrl(args.broker);
    if (!url) throw UsageError(url.error().text);
    // The topic prefix and name have options of their own, so a URL with a path, the form --remote
    // takes, is refused rather than having its path ignored.
    if (!url.value().path.empty()) throw UsageError("--broker names the broker alone: mqtt://HOST[:PORT]");
    options.broker.url = url.value();
    // Only this direction is an error: a user name without a password file is accepted, and the
    // password is then left unset.
    if (!args.passwordFile.empty() && args.username.empty()) throw UsageError("--password-file needs --username");
    options.broker.username = args.username;
    if ((args.tlsCa.size() || args.tlsCert.size() || args.tlsKey.size()) && !url.value().tls)
        throw UsageError("the TLS options need an mqtts:// broker");
    // Compares emptiness, so both given or both missing passes and one alone fails. A CA file by
    // itself is fine.
    if (args.tlsCert.empty() != args.tlsKey.empty()) throw UsageError("--tls-cert and --tls-key go together");
    options.broker.tlsCaFile = args.tlsCa;
    options.broker.tlsCertFile = args.tlsCert;
    options.broker.tlsKeyFile = args.tlsKey;
    options.prefix = args.topic;
    options.name = args.name;
    options.interval = std::chrono::milliseconds(args.interval);
    options.allowWrites = args.allowWrites;
    // Set only when given, so that without --discovery the field keeps the default of
    // GatewayOptions.
    if (!args.discovery.empty()) options.discoveryPrefix = args.discovery;
    // Drops the first five characters of the tool's version text. A change to the start of that
    // text has to be matched here, and a text shorter than five characters would make substr
    // throw.
    options.version = ToolVersion().substr(5);
    return options;
}

Runner PrepareGateway(const GatewayArgs &args) {
    // Checked before the signals are blocked, so a bad option throws with the signal handling
    // still untouched.
    ravo_gateway::GatewayOptions options = GatewayOptionsOf(args);
    const std::string passwordFile = args.passwordFile;
    const bool verbose = args.verbose;
    // Before any thread starts (the virtual bus's among them), so that the
    // stop signals reach the one thread that waits for them.
    ravo_gateway::BlockStopSignals();
    // Mutable because the runner writes the password into its own copy of the options and then
    // moves that copy away. It can therefore serve for one run only.
    return [options, passwordFile, verbose](Context &context) mutable {
        const ravo_gateway::LogSink log = ravo_gateway::StderrLog(verbose);
        // Read when the runner starts, not while the options are checked, so an unreadable file is
        // a runtime error and not a usage error.
        if (!passwordFile.empty()) {
            auto password = ravo_gateway::ReadPasswordFile(passwordFile);
            if (!password) throw std::runtime_error(password.error().text);
            options.broker.password = password.value();
        }
        // Declared before the gateway that is given it, so it is destroyed after the gateway;
        // swapping the two would end the bus first.
        ravo_gateway::ClientBus bus(context.options.port, context.options.portName);
        auto gateway = ravo_gateway::Gateway::Create(std::move(options), bus, log);
        if (!gateway) throw std::runtime_error(gateway.error().text);
        gateway.value()->Start();
        // Holds this thread between Start and Stop for the whole life of the gateway. Stop then
        // runs while the bus and the log still exist.
        ravo_gateway::WaitForStopSignal();
        gateway.value()->Stop();
    };
}

}  // namespace

void AddGatewayCommand(CLI::App &app, const GlobalOptions &, std::vector<Command> &commands) {
    auto args = std::make_shared<GatewayArgs>();
    CLI::App *sub = app.add_subcommand(
        "gateway", "Put the bus behind an MQTT 5 broker: its devices and events as topics, requests answered");
    sub->add_option("--broker", args->broker, "The broker: mqtt://HOST[:PORT], or mqtts://HOST[:PORT] for TLS")
        ->type_name("URL")
        ->required();
    sub->add_option("--name", args->name, "The gateway's NAME in its topics (default the host name)")->type_name("NAME");
    sub->add_option("--topic", args->topic, "The PREFIX of its topics, PREFIX/NAME/... (default ravo)")
        ->type_name("PREFIX");
    // From one millisecond to one hour; 0 is refused. The empty description keeps CLI11 from
    // adding its own range text to the help.
    sub->add_option("--interval", args->interval, "Milliseconds between two looks at the bus (default 1000)")
        ->type_name("MS")
        ->check(CLI::Range(1, 3600000).description(""));
    sub->add_flag("--allow-writes", args->allowWrites,
                  "Take the requests that change devices (write, append, remove, mkdir, rmdir, rename, format)");
    sub->add_option("--username", args->username, "The broker user name")->type_name("USER");
    sub->add_option("--password-file", args->passwordFile, "The file that holds the broker password alone")
        ->type_name("FILE");
    sub->add_option("--tls-ca", args->tlsCa, "With mqtts://, the CA file (default the system's certificates)")
        ->type_name("FILE");
    sub->add_option("--tls-cert", args->tlsCert, "With mqtts://, a client certificate")->type_name("FILE");
    sub->add_option("--tls-key", args->tlsKey, "With mqtts://, the client certificate's key")->type_name("FILE");
    sub->add_option("--discovery", args->discovery,
                    "Publish home-automation discovery messages under this discovery PREFIX")
        ->type_name("PREFIX");
    sub->add_flag("--verbose", args->verbose, "Also log each request that ends after its deadline, and the like");
    // No session is asked for, since the runner makes its own ClientBus from the port options;
    // context.session may be null here and must not be used. The remote flag keeps its default,
    // false.
    commands.push_back({sub, false, [args] { return PrepareGateway(*args); }});
}

}  // namespace ravo_tool
