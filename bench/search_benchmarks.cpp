// Searching buses of 1, 8 and 64 devices the first time and again unchanged,
// relisting one of 256, and selecting a device to read one page.
#include <memory>

#include "device_images.h"
#include "ravoapi.h"
#include "scenario.h"

namespace ravobench {
namespace {

// Port 2 serves the first searches: before each the port's bus is empty for
// a moment, which leaves the library nothing to predict passes from.
constexpr int16_t kFirstSearchPort = 2;
// Exchanges per device: a first search on type 5 (at most a reset, the
// command and 65 search steps; on the active adapter at most 4), a relisting
// of an unchanged bus (reset, one block; 2.1 allows for the first pass's
// start). Behind 1 ms a first search of 64 devices on the active adapter
// within 1.3 x its line time.
constexpr double kFirstSearchTripsPerDevice = 67;
constexpr double kActiveFirstSearchTripsPerDevice = 4;
constexpr double kRelistTripsPerDevice = 2.1;
constexpr int kLargeBus = 256;
constexpr double kRelistWallOverLine = 1.3;

// Serial numbers spread over the tree so that the search meets discrepancies
// all along the number.
uint64_t SpreadSerial(int i) { return 0x9E3779B97F4Aull * static_cast<uint64_t>(i + 1) & 0xFFFFFFFFFFFFull; }

trelsim::BusDescription BusOf(int devices) {
    trelsim::BusDescription description;
    for (int i = 0; i < devices; ++i) description.devices.push_back({BlankDevice(kRomOnlyFamily, SpreadSerial(i)), {}});
    return description;
}

// The whole enumeration: RavoFirst, RavoNext until it answers 0.
int32_t Enumerate(VirtualBus &bus) {
    int32_t found = 0;
    for (int32_t r = RavoFirst(bus.session(), bus.state()); r == 1; r = RavoNext(bus.session(), bus.state())) ++found;
    return found;
}

std::string TripsVerdict(const Meter &meter, int devices, double most) {
    const double perDevice = meter.perIteration().roundTrips / devices;
    char text[96];
    std::snprintf(text, sizeof text, "%.2f trips per device (target <=%g) %s", perDevice, most,
                  perDevice <= most ? "met" : "MISSED");
    return text;
}

// The fastest iteration's wall time as a multiple of line + waits, held to 1.3.
std::string WallVerdict(const Meter &meter) {
    const Cost cost = meter.perIteration();
    const double ratio = meter.bestWallMs() / (cost.lineMs + cost.waitsMs);
    char text[96];
    std::snprintf(text, sizeof text, "; wall %.2f x (line + waits) (target <=%.1f) %s", ratio, kRelistWallOverLine,
                  ratio <= kRelistWallOverLine ? "met" : "MISSED");
    return text;
}

void FirstSearch(benchmark::State &state, const Variant &variant, int devices) {
    const trelsim::BusDescription description = BusOf(devices);
    Meter meter("Search/" + std::to_string(devices), variant);
    std::unique_ptr<VirtualBus> bus;
    for (auto _ : state) {
        state.PauseTiming();
        bus.reset();
        {
            VirtualBus empty(trelsim::BusDescription{}, Variant{variant.portType, 0, false, variant.active},
                             kFirstSearchPort);
            if (!empty.ok() || Enumerate(empty) != 0) return state.SkipWithError("the empty bus answered");
        }
        bus = std::make_unique<VirtualBus>(description, variant, kFirstSearchPort);
        if (!bus->ok()) return state.SkipWithError("no session");
        const auto before = bus->stats();
        state.ResumeTiming();
        meter.start(before);
        const int32_t found = Enumerate(*bus);
        meter.stop(bus->stats());
        if (found != devices) return state.SkipWithError(("found " + std::to_string(found)).c_str());
    }
    bus.reset();
    std::string verdict;
    if (variant.portType == kFastType)
        verdict = TripsVerdict(meter, devices,
                               variant.active ? kActiveFirstSearchTripsPerDevice : kFirstSearchTripsPerDevice);
    if (variant.active && variant.realtime && variant.latencyMs == 1) verdict += WallVerdict(meter);
    meter.report(state, verdict);
}

void Relist(benchmark::State &state, const Variant &variant, int devices) {
    VirtualBus bus(BusOf(devices), variant);
    if (!bus.ok() || Enumerate(bus) != devices) return state.SkipWithError("first listing failed");
    Meter meter("Relist/" + std::to_string(devices), variant);
    MeasureLoop(state, bus, meter, [] {}, [&] { return Enumerate(bus); }, devices);
    std::string verdict;
    if (variant.portType == kFastType) {
        verdict = TripsVerdict(meter, devices, kRelistTripsPerDevice);
        if (variant.realtime && variant.latencyMs == 1) verdict += WallVerdict(meter);
    }
    meter.report(state, verdict);
}

constexpr int16_t kPage = 5;
constexpr int kPacketLength = 29;

void SelectAndReadPage(benchmark::State &state, const Variant &variant) {
    trelsim::DeviceSpec deviceSpec = BlankDevice(kNvram256Pages, 0x5E1EC7);
    // A full packet in page 5: length, 29 bytes, check (the library writes it).
    trelsim::BusDescription description;
    description.devices.push_back({deviceSpec, {}});
    {
        VirtualBus writer(description, Variant{});
        const Bytes data = Content(kPacketLength, 0x40);
        if (!writer.makeCurrent(deviceSpec.rom) ||
            RavoWritePacket(writer.session(), writer.state(), kPage, data.data(), kPacketLength) != kPacketLength)
            return state.SkipWithError("packet not written");
        description = writer.snapshot();
    }
    VirtualBus bus(description, variant);
    if (!bus.ok() || !bus.makeCurrent(deviceSpec.rom)) return state.SkipWithError("no session");
    Meter meter("SelectReadPage", variant);
    uint8_t out[kPacketLength];
    MeasureLoop(
        state, bus, meter, [] {}, [&] { return RavoReadPacket(bus.session(), bus.state(), kPage, out, kPacketLength); },
        kPacketLength);
    meter.report(state);
}

}  // namespace

void RegisterSearchScenarios(const RunOptions &options) {
    for (const int devices : {1, 8, 64}) {
        const std::vector<int> slow = devices == 8 ? std::vector<int>{kSlowConverterMs} : std::vector<int>{};
        RegisterScenario(
            "Search/" + std::to_string(devices), options,
            [devices](benchmark::State &state, const Variant &variant) { FirstSearch(state, variant, devices); }, slow);
        RegisterScenario(
            "Relist/" + std::to_string(devices), options,
            [devices](benchmark::State &state, const Variant &variant) { Relist(state, variant, devices); }, slow);
        RegisterOnActiveAdapter("Search/" + std::to_string(devices), options,
                                [devices](benchmark::State &state, const Variant &variant) {
                                    FirstSearch(state, variant, devices);
                                });
        RegisterOnActiveAdapter("Relist/" + std::to_string(devices), options,
                                [devices](benchmark::State &state, const Variant &variant) {
                                    Relist(state, variant, devices);
                                });
    }
    // On the serial driver a realtime relisting of 256 devices takes a minute:
    // fast mode, and once behind 1 ms.
    RunOptions once = options;
    once.latencyIterations = 1;
    RegisterScenarioBehind(
        "Relist/" + std::to_string(kLargeBus), once,
        [](benchmark::State &state, const Variant &variant) { Relist(state, variant, kLargeBus); }, {1});
    RegisterScenario("SelectReadPage", options, SelectAndReadPage);
}

}  // namespace ravobench
