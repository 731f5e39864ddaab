// Searching buses of 1, 8 and 64 devices, and selecting a device to read one
// page.
#include "device_images.h"
#include "ravoapi.h"
#include "scenario.h"

namespace ravobench {
namespace {

// Serial numbers spread over the tree so that the search meets discrepancies
// all along the number.
uint64_t SpreadSerial(int i) { return 0x9E3779B97F4Aull * static_cast<uint64_t>(i + 1) & 0xFFFFFFFFFFFFull; }

void SearchBus(benchmark::State &state, bool realtime, int devices) {
    trelsim::BusDescription description;
    for (int i = 0; i < devices; ++i) description.devices.push_back({BlankDevice(kRomOnlyFamily, SpreadSerial(i)), {}});
    VirtualBus bus(description, realtime);
    if (!bus.ok()) return state.SkipWithError("no session");
    Meter meter("Search/" + std::to_string(devices), realtime);
    // The whole enumeration: RavoFirst, RavoNext until it answers 0.
    auto enumerate = [&] {
        int32_t found = 0;
        for (int32_t r = RavoFirst(bus.session(), bus.state()); r == 1; r = RavoNext(bus.session(), bus.state()))
            ++found;
        return found;
    };
    MeasureLoop(state, bus, meter, [] {}, enumerate, devices);
    meter.report(state);
}

constexpr int16_t kPage = 5;
constexpr int kPacketLength = 29;

void SelectAndReadPage(benchmark::State &state, bool realtime) {
    trelsim::DeviceSpec deviceSpec = BlankDevice(kNvram256Pages, 0x5E1EC7);
    // A full packet in page 5: length, 29 bytes, check (the library writes it).
    trelsim::BusDescription description;
    description.devices.push_back({deviceSpec, {}});
    {
        VirtualBus writer(description, false);
        const Bytes data = Content(kPacketLength, 0x40);
        if (!writer.makeCurrent(deviceSpec.rom) ||
            RavoWritePacket(writer.session(), writer.state(), kPage, data.data(), kPacketLength) != kPacketLength)
            return state.SkipWithError("packet not written");
        description = writer.snapshot();
    }
    VirtualBus bus(description, realtime);
    if (!bus.ok() || !bus.makeCurrent(deviceSpec.rom)) return state.SkipWithError("no session");
    Meter meter("SelectReadPage", realtime);
    uint8_t out[kPacketLength];
    MeasureLoop(
        state, bus, meter, [] {}, [&] { return RavoReadPacket(bus.session(), bus.state(), kPage, out, kPacketLength); },
        kPacketLength);
    meter.report(state);
}

}  // namespace

void RegisterSearchScenarios(const RunOptions &options) {
    for (const int devices : {1, 8, 64}) {
        RegisterScenario("Search/" + std::to_string(devices), options,
                         [devices](benchmark::State &state, bool realtime) { SearchBus(state, realtime, devices); });
    }
    RegisterScenario("SelectReadPage", options, SelectAndReadPage);
}

}  // namespace ravobench
