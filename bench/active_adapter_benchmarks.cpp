// Reading and writing 1, 16 and 64 pages, a full packet each, on an NVRAM
// family that runs at standard speed only and on one that can run at
// overdrive speed, with auto-overdrive on: the passive adapter stays at
// standard speed, the active adapter takes the second family to overdrive.
// The standard-speed family has 16 pages; its 64 transfers go round them.
// Each adapter gets a device number of its own: the library remembers,
// process-wide, the number it last selected at normal speed, and does not
// try overdrive on it again.
#include "device_images.h"
#include "ravoapi.h"
#include "scenario.h"
#include "tests/common/packet_bytes.h"

namespace ravobench {
namespace {

constexpr int kPacketLength = 29;
constexpr uint64_t kSerial = 0x9A6E5;

struct PageFamily {
    const char *name;
    uint8_t code;
    int pages;
};
const PageFamily kStandard{"Standard", kNvram16Pages, 16};
const PageFamily kOverdrive{"Overdrive", kNvram256Pages, 256};

// The device with a packet of 29 bytes in every page the scenario reads.
trelsim::DeviceSpec WithPackets(const PageFamily &family, int count, bool active) {
    trelsim::DeviceSpec device = BlankDevice(family.code, kSerial + (active ? 1 : 0));
    for (int i = 0; i < count && i < family.pages; ++i) {
        const Bytes packet = testcommon::PacketBytes(i, Content(kPacketLength, static_cast<uint8_t>(i)));
        std::copy(packet.begin(), packet.end(), device.memory.begin() + i * 32);
    }
    return device;
}

void Pages(benchmark::State &state, const Variant &variant, const PageFamily &family, int count, bool write) {
    const trelsim::DeviceSpec device = WithPackets(family, write ? 0 : count, variant.active);
    trelsim::BusDescription description;
    description.devices = {{device, {}}};
    VirtualBus bus(description, variant);
    if (!bus.ok() || !bus.makeCurrent(device.rom) || RavoAutoOverDrive(bus.session(), bus.state(), 1) != 1)
        return state.SkipWithError("no session");
    const std::string name = std::string(write ? "PagesWrite/" : "PagesRead/") + family.name + "/" +
                             std::to_string(count);
    Meter meter(name, variant);
    uint8_t out[kPacketLength];
    auto transfer = [&]() -> int32_t {
        for (int i = 0; i < count; ++i) {
            const int16_t page = static_cast<int16_t>(i % family.pages);
            const Bytes data = Content(kPacketLength, static_cast<uint8_t>(page));
            const int32_t done = write ? RavoWritePacket(bus.session(), bus.state(), page, data.data(), kPacketLength)
                                       : RavoReadPacket(bus.session(), bus.state(), page, out, kPacketLength);
            if (done != kPacketLength) return done;
            if (!write && !std::equal(data.begin(), data.end(), out)) return RAVO_E_CHECK;
        }
        return 1;
    };
    MeasureLoop(state, bus, meter, [] {}, transfer, 1);
    meter.report(state);
}

}  // namespace

void RegisterActiveAdapterScenarios(const RunOptions &options) {
    for (const PageFamily *family : {&kStandard, &kOverdrive}) {
        for (const bool write : {false, true}) {
            for (const int count : {1, 16, 64}) {
                const std::string name = std::string(write ? "PagesWrite/" : "PagesRead/") + family->name + "/" +
                                         std::to_string(count);
                const ScenarioBody body = [family, count, write](benchmark::State &state, const Variant &variant) {
                    Pages(state, variant, *family, count, write);
                };
                RegisterScenario(name, options, body, {kSlowConverterMs});
                RegisterOnActiveAdapter(name, options, body);
            }
        }
    }
}

}  // namespace ravobench
