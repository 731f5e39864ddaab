// fake_gateway: a gateway on a FakeBus of N devices in a process of its own,
// run in the foreground as `ravo gateway` runs: it logs to standard error,
// ends with status 0 on SIGTERM and 1 on a fatal error.
//   fake_gateway --broker URL [--prefix P] [--name N] [--devices N]
//                [--interval MS] [--allow-writes] [--username U --password-file F]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_bus.h"
#include "gateway.h"
#include "password_file.h"
#include "stop_signals.h"

using namespace ravo_gateway;

int main(int argc, char **argv) {
    GatewayOptions options;
    options.version = "test";
    std::string url, passwordFile;
    int devices = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--allow-writes") options.allowWrites = true;
        else if (arg == "--broker" && hasValue) url = argv[++i];
        else if (arg == "--prefix" && hasValue) options.prefix = argv[++i];
        else if (arg == "--name" && hasValue) options.name = argv[++i];
        else if (arg == "--devices" && hasValue) devices = std::atoi(argv[++i]);
        else if (arg == "--interval" && hasValue) options.interval = std::chrono::milliseconds(std::atoi(argv[++i]));
        else if (arg == "--username" && hasValue) options.broker.username = argv[++i];
        else if (arg == "--password-file" && hasValue) passwordFile = argv[++i];
        else {
            std::fprintf(stderr, "fake_gateway: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    LogSink log = StderrLog(false);
    BusResult<BrokerUrl> broker = ParseBrokerUrl(url);
    if (!broker) {
        log(LogLevel::Error, broker.error().text);
        return 1;
    }
    options.broker.url = broker.value();
    if (!passwordFile.empty()) {
        BusResult<std::string> password = ReadPasswordFile(passwordFile);
        if (!password) {
            log(LogLevel::Error, password.error().text);
            return 1;
        }
        options.broker.password = password.value();
    }
    gatewaytest::FakeBus bus;
    for (int i = 0; i < devices; ++i) bus.Attach(gatewaytest::FakeDevice(0x0C, static_cast<uint64_t>(i + 1)));

    BlockStopSignals();
    auto gateway = Gateway::Create(std::move(options), bus, log);
    if (!gateway) {
        log(LogLevel::Error, gateway.error().text);
        return 1;
    }
    gateway.value()->Start();
    WaitForStopSignal();
    gateway.value()->Stop();
    return 0;
}
