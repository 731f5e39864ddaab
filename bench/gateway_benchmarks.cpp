// The gateway's costs, against a mosquitto broker each benchmark starts on a
// free loopback port:
// - GatewayRequest/read/t<type>/0ms/realtime: a read of a 1-page file
//   through a gateway (request, the bus, the answer) against the same read
//   in the benchmark's own session, each on a virtual bus of its own whose
//   echoes keep the line's pace. Target: within 5 ms of the in-process read.
// - GatewayEvents/20x16/fast (and 1x16, one alone): 20 `ravo gateway` programs, each on a virtual
//   bus of its own looking at it continuously; 16 devices come to every bus
//   at once, then leave. Counted: the events per second a subscriber gets,
//   and each event's latency from the change on the bus to the subscriber,
//   against one look at a 16-device bus (a relisting pass, measured alone)
//   plus 20 ms; also the looks' median time as the gateways report it
//   meanwhile (state/detail "lookMs"), when all 20 share the machine.
#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "base64.h"
#include "client_bus.h"
#include "device_number.h"
#include "gateway.h"
#include "ravo_client/files.h"
#include "ravo_client/session.h"
#include "remote_client.h"
#include "scenario.h"
#include "tests/gateway/gateway_process.h"
#include "tests/gateway/nvram_image.h"
#include "tests/gateway/served_bus.h"
#include "tests/gateway/test_broker.h"
#include "tests/gateway/test_client.h"

namespace ravobench {

namespace {

using Clock = std::chrono::steady_clock;
using gatewaytest::Bytes;
using nlohmann::json;

// The two request paths run in one process at the same time, so each needs a port number of its
// own.
constexpr int kInProcessPort = 4;
constexpr int kGatewayPort = 5;
constexpr double kOverheadTargetMs = 5;
constexpr double kEventSlackMs = 20;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The 20 letters a to t fit in one page of file content, so reading the file follows no chain
// beyond its first page.
Bytes OnePageFile() {
    Bytes content;
    for (int i = 0; i < 20; ++i) content.push_back(static_cast<uint8_t>('a' + i));
    return content;
}

// The file is stored as ONE with extension 1, which both request paths below address as /ONE.1.
trelsim::BusDescription OneDevice(const trelsim::Rom &rom) {
    trelsim::BusDescription description;
    description.devices = {gatewaytest::Device(rom, gatewaytest::NvramImage(16, {{"ONE", 1, OnePageFile()}}))};
    return description;
}

// Starts the broker, or says why not.
std::unique_ptr<gatewaytest::TestBroker> StartBroker(benchmark::State &state) {
    // A null result means the benchmark state already carries the reason, so callers simply
    // return.
    if (gatewaytest::MosquittoProgram().empty()) {
        state.SkipWithError("mosquitto is not installed");
        return nullptr;
    }
    auto broker = std::make_unique<gatewaytest::TestBroker>();
    if (!broker->Start()) {
        state.SkipWithError(("the broker did not start: " + broker->error()).c_str());
        return nullptr;
    }
    return broker;
}

// Times the same read twice per iteration, first through a local session and then as a request to
// a gateway running in this process, and reports the difference as the gateway's overhead.
void ReadThroughTheGateway(benchmark::State &state, int16_t portType, int iterations) {
    auto broker = StartBroker(state);
    if (!broker) return;
    const trelsim::Rom rom = gatewaytest::MakeRom(0x06, 1);
    // Both buses hold an identical device with the same ROM number, so the two reads differ only
    // in the route taken. The last argument makes the echoes keep the line's pace, which
    // RelistPassMs leaves out.
    gatewaytest::ServedBus here(OneDevice(rom), kInProcessPort, true), there(OneDevice(rom), kGatewayPort, true);

    // Declared before the gateway that is given it, so it is destroyed after the gateway.
    ravo_gateway::ClientBus bus(ravo_client::PortChoice{kGatewayPort, portType});
    ravo_gateway::GatewayOptions options;
    options.broker.url = ravo_gateway::ParseBrokerUrl(broker->url()).value();
    options.name = "bench";
    options.interval = std::chrono::milliseconds(3600000);  // one look at the start, none while reading
    auto gateway = ravo_gateway::Gateway::Create(options, bus, [](ravo_gateway::LogLevel, const std::string &) {});
    if (!gateway) return state.SkipWithError(gateway.error().text.c_str());
    gateway.value()->Start();
    auto settings = ravo_gateway::ParseRemoteUrl(broker->url() + "/ravo/bench").value();
    std::unique_ptr<ravo_gateway::RemoteClient> client;
    // The gateway may not be answering yet just after Start, so connecting is tried up to 50 times
    // with 100 ms between tries, about 5 seconds of waiting in all.
    for (int tries = 0; tries < 50 && !client; ++tries) {
        auto connected = ravo_gateway::RemoteClient::Connect(settings);
        if (connected) client = std::move(connected.value());
        else std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!client) return state.SkipWithError("no connection to the gateway");
    const json request = {{"device", ravo_gateway::RomText(rom)}, {"path", "/ONE.1"}};
    // The gateway's first look at the bus is done once it knows the device.
    for (int tries = 0; tries < 100 && client->Ask("read", request).ok() == false; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // The local session opens only its own port; the gateway's port is left to the ClientBus
    // above.
    ravo_client::Session session(ravo_client::PortChoice{kInProcessPort, portType});
    ravo_client::FileStructure files(session);
    const ravo_client::DevicePath path = ravo_client::ParseFilePath("/ONE.1");
    double inProcessMs = 0, gatewayMs = 0, worstOverMs = 0;
    int done = 0;
    for (auto _ : state) {
        if (done == iterations) break;
        Clock::time_point start = Clock::now();
        // The local and remote reads run back to back in each iteration, so a slow spell of the
        // machine tends to affect both and largely cancels in the difference.
        const Bytes local = files.read(rom, path).bytes;
        const double localMs = MsSince(start);
        start = Clock::now();
        auto answer = client->Ask("read", request);
        const double remoteMs = MsSince(start);
        // Manual time is in seconds and covers the remote read alone: 40 ms is reported as 0.04.
        // The local read appears only in the counters.
        state.SetIterationTime(remoteMs / 1000);
        // The answer is tested first because its value may only be used on success. Comparing the
        // local bytes with the known content as well catches the case where both routes return the
        // same wrong data.
        if (!answer || ravo_gateway::Base64Decode(answer.value()["data"]) != local || local != OnePageFile())
            return state.SkipWithError("the read through the gateway answered other bytes");
        inProcessMs += localMs;
        gatewayMs += remoteMs;
        // Starts from 0, so it stays 0 if the gateway was never slower than the local read.
        worstOverMs = std::max(worstOverMs, remoteMs - localMs);
        ++done;
    }
    gateway.value()->Stop();
    // The difference of the sums equals the mean of the differences. With 10 reads taking 400 ms
    // locally and 430 ms remotely the overhead is 3 ms, within the 5 ms target.
    const double overMs = (gatewayMs - inProcessMs) / done;
    state.counters["In-process ms"] = inProcessMs / done;
    state.counters["Gateway ms"] = gatewayMs / done;
    state.counters["Overhead ms"] = overMs;
    state.counters["Worst overhead ms"] = worstOverMs;
    state.counters["Target ms"] = kOverheadTargetMs;
    // The verdict rests on the mean; the worst single read is reported but does not decide it.
    state.SetLabel(overMs <= kOverheadTargetMs ? "overhead within target" : "OVERHEAD ABOVE TARGET");
}

// One look of the stand-in watch at a 16-device bus: a reset, the search and
// the alarm search.
double RelistPassMs(int16_t portType) {
    trelsim::BusDescription description;
    for (int device = 0; device < 16; ++device)
        description.devices.push_back(gatewaytest::Device(gatewaytest::MakeRom(0x06, static_cast<uint8_t>(device)),
                                                          gatewaytest::NvramImage(16, {})));
    // The bus lives only as long as this function, so the port number is free again for the buses
    // of EventsOfManyGateways.
    gatewaytest::ServedBus bus(description, kInProcessPort);
    ravo_client::Session session(ravo_client::PortChoice{kInProcessPort, portType});
    // The fastest of five passes is kept, as the one least disturbed by other work on the machine.
    // It forms the base of the latency target, so a lower value makes the target stricter.
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const Clock::time_point start = Clock::now();
        RavoTouchReset(session.handle());
        session.search(ravo_client::SearchKind::All);
        session.search(ravo_client::SearchKind::Alarm);
        best = std::min(best, MsSince(start));
    }
    return best;
}

struct Latencies {
    std::vector<double> ms;
    // Sorts the samples in place, so their order of arrival is lost. For an even count it takes
    // the upper of the two middle values: 1, 2, 3, 4 gives 3. Without samples it gives 0.
    double median() {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[ms.size() / 2];
    }
    double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// Each round attaches 16 devices to every bus, waits for all arrival events, detaches them, waits
// for all departure events, and only then works out the latencies from the messages the subscriber
// kept.
void EventsOfManyGateways(benchmark::State &state, int iterations, int kGateways) {
    constexpr int kDevices = 16;
    auto broker = StartBroker(state);
    if (!broker) return;
    // Measured before any gateway program starts, so it is the cost of a look on an unloaded
    // machine.
    const double passMs = RelistPassMs(5);
    gatewaytest::TestClient subscriber(broker->port());
    // Subscribed before the gateways are launched, so their online messages and first events are
    // not missed.
    if (!subscriber.Connect() || !subscriber.Subscribe("ravo/+/event") || !subscriber.Subscribe("ravo/+/state/#"))
        return state.SkipWithError("the subscriber cannot connect");
    std::vector<std::unique_ptr<gatewaytest::ServedBus>> buses;
    std::vector<std::unique_ptr<gatewaytest::GatewayProcess>> gateways;
    for (int host = 0; host < kGateways; ++host) {
        // All buses are given the same port number; each gateway program reaches its own through
        // the socket path on its command line.
        buses.push_back(std::make_unique<gatewaytest::ServedBus>(trelsim::BusDescription{}, kInProcessPort));
        gateways.push_back(std::make_unique<gatewaytest::GatewayProcess>(std::vector<std::string>{
            RAVO_TOOL_PATH, "--device", buses.back()->socket(), "gateway", "--broker", broker->url(), "--name",
            "host" + std::to_string(host), "--interval", "1"}));
    }
    // The gateways are awaited one after another, each for up to 30 seconds, so the total wait can
    // grow with their number.
    for (int host = 0; host < kGateways; ++host)
        if (!subscriber.WaitForLatest("ravo/host" + std::to_string(host) + "/state",
                                      [](const gatewaytest::ReceivedMessage &m) { return m.payload == "online"; }, std::chrono::seconds(30)))
            return state.SkipWithError("a gateway did not come online");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // every first look done

    // These collect samples over all rounds, so the medians and worst values reported at the end
    // cover the whole run.
    Latencies arrivals, departures, loadedPasses;
    double eventsPerSecond = 0;
    int done = 0;
    for (auto _ : state) {
        if (done == iterations) break;
        // Drops the previous round's messages; otherwise waitFor would count old events and return
        // before the new ones had come.
        subscriber.Forget();
        std::map<std::string, Clock::time_point> changed;
        const Clock::time_point start = Clock::now();
        // The device loop is the outer one, so the buses fill side by side, one device each in
        // turn, rather than one bus after another.
        for (int device = 0; device < kDevices; ++device)
            for (int host = 0; host < kGateways; ++host) {
                const trelsim::Rom rom = gatewaytest::MakeRom(0x06, static_cast<uint8_t>(host * kDevices + device));
                buses[host]->server().attach(gatewaytest::Device(rom, gatewaytest::NvramImage(16, {})));
                // The clock is read after attach returns, so the time spent in the call itself is
                // not part of the latency.
                changed[ravo_gateway::RomText(rom)] = Clock::now();
            }
        // The events of this kind so far, each with its latency from its
        // device's change.
        auto events = [&](const char *kind, std::map<std::string, Clock::time_point> &when) {
            std::vector<double> latencies;
            // The marker is compared with the raw payload text, so it depends on the event being
            // written without a space after the colon. Only matching messages are then parsed as
            // JSON.
            const std::string marker = std::string("\"event\":\"") + kind + "\"";
            for (const gatewaytest::ReceivedMessage &m : subscriber.Messages()) {
                if (m.payload.find(marker) == std::string::npos) continue;
                const std::string rom = m.Json()["rom"];
                // Uses the time the subscriber stamped on the message, so running this later,
                // after the waits, does not lengthen the latency.
                latencies.push_back(std::chrono::duration<double, std::milli>(m.received - when[rom]).count());
            }
            return latencies;
        };
        auto waitFor = [&](const char *kind) {
            const std::string marker = std::string("\"event\":\"") + kind + "\"";
            // Polls up to 10000 times with 1 ms between looks, so it gives up after 10 seconds or
            // somewhat more.
            for (int i = 0; i < 10000; ++i) {
                int n = 0;
                for (const gatewaytest::ReceivedMessage &m : subscriber.Messages())
                    if (m.payload.find(marker) != std::string::npos) ++n;
                // One event is expected per device and bus: 20 gateways with 16 devices need 320
                // messages, one gateway alone needs 16.
                if (n >= kGateways * kDevices) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        };
        // No device is detached until this wait ends, so that a device does not leave before its
        // bus has been looked at.
        const bool allArrived = waitFor("arrived");
        std::map<std::string, Clock::time_point> left;
        // Here the host loop is the outer one, so each bus is emptied completely before the next
        // is touched.
        for (int host = 0; host < kGateways; ++host)
            for (int device = 0; device < kDevices; ++device) {
                const trelsim::Rom rom = gatewaytest::MakeRom(0x06, static_cast<uint8_t>(host * kDevices + device));
                buses[host]->server().detach(rom);
                left[ravo_gateway::RomText(rom)] = Clock::now();
            }
        const bool allLeft = waitFor("left");
        if (!allArrived || !allLeft) return state.SkipWithError("not every event arrived");
        // Arrivals can still be evaluated after the departures because the subscriber keeps its
        // messages until the next round's Forget.
        for (double ms : events("arrived", changed)) arrivals.ms.push_back(ms);
        // How long the gateways' looks took meanwhile, as they report them.
        for (const gatewaytest::ReceivedMessage &m : subscriber.Messages())
            if (m.topic.find("/state/detail") != std::string::npos && m.Json().contains("lookMs"))
                loadedPasses.ms.push_back(m.Json()["lookMs"].get<double>());
        for (double ms : events("left", left)) departures.ms.push_back(ms);
        // Runs from the first attach until both kinds of event are evaluated, so it includes the
        // attaching, detaching and waiting.
        const double totalMs = MsSince(start);
        state.SetIterationTime(totalMs / 1000);
        // Each device causes two events, one arriving and one leaving. With 20 gateways that is
        // 640 events, so a round of 4 seconds adds 160 per second.
        eventsPerSecond += 2.0 * kGateways * kDevices / (totalMs / 1000);
        ++done;
    }
    // This is the mean of the rounds' rates, in which every round weighs the same however long it
    // took.
    state.counters["Events/s"] = eventsPerSecond / done;
    state.counters["Pass ms"] = passMs;
    state.counters["Loaded pass ms"] = loadedPasses.median();
    state.counters["Arrival median ms"] = arrivals.median();
    state.counters["Arrival worst ms"] = arrivals.worst();
    state.counters["Departure median ms"] = departures.median();
    state.counters["Departure worst ms"] = departures.worst();
    state.counters["Target ms"] = passMs + kEventSlackMs;
    // The worst arrival and the worst departure must both keep the limit, so one late event misses
    // the target. A pass of 30 ms gives a limit of 50 ms.
    const bool met = arrivals.worst() <= passMs + kEventSlackMs && departures.worst() <= passMs + kEventSlackMs;
    state.SetLabel(met ? "latency within target" : "LATENCY ABOVE TARGET");
}

}  // namespace

void RegisterGatewayScenarios(const RunOptions &options) {
    // The same count goes to Iterations and into the function, whose sums are divided by the reads
    // it really completed. A realtimeIterations of 2 gives 20 reads.
    const int reads = 10 * options.realtimeIterations;
    for (const int16_t type : {kSerialType, kFastType}) {
        const std::string name = "GatewayRequest/read/t" + std::to_string(type) + "/0ms/realtime";
        // UseManualTime makes the benchmark library take the times given to SetIterationTime, so
        // the local read and the setup are not counted.
        benchmark::RegisterBenchmark(name.c_str(), [type, reads](benchmark::State &state) {
            ReadThroughTheGateway(state, type, reads);
        })->Iterations(reads)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    // At most 3 rounds are run, even when the options ask for more fast iterations.
    const int rounds = std::min(options.fastIterations, 3);
    // One gateway alone, then 20 sharing the machine.
    for (const int gateways : {1, 20}) {
        const std::string name = "GatewayEvents/" + std::to_string(gateways) + "x16/fast";
        // Both values are captured by copy because the benchmark runs after this function has
        // returned.
        benchmark::RegisterBenchmark(name.c_str(), [rounds, gateways](benchmark::State &state) {
            EventsOfManyGateways(state, rounds, gateways);
        })->Iterations(rounds)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
}

}  // namespace ravobench
