// Listing a directory of 3 and of 60 entries, cold and again within the page
// cache's 8 seconds; formatting a 16-page and a 256-page device.
#include "device_images.h"
#include "ravoapi.h"
#include "scenario.h"

namespace ravobench {
namespace {

constexpr uint64_t kDeviceSerial = 0xD1EC7;

// Every record of the current directory, RavoFirstFile then RavoNextFile
// until it answers 0; the number of records, or a failure.
int32_t ListAll(VirtualBus &bus) {
    // RavoFirstFile and RavoNextFile signal a delivered record with different checks, so the first
    // call stands outside the loop. Any other first answer is returned unchanged.
    FileEntry entry{};
    int32_t r = RavoFirstFile(bus.session(), bus.state(), &entry);
    if (r != RAVO_FILE_DELIVERED) return r;
    int32_t records = 1;
    while ((r = RavoNextFile(bus.session(), bus.state(), &entry)) == 1) ++records;
    // Only 0 means the end of the directory; another answer replaces the count, so a listing that
    // breaks off halfway cannot pass for a shorter directory.
    return r == 0 ? records : r;
}

void ListDirectory(benchmark::State &state, const Variant &variant, int entries, bool warm) {
    const trelsim::DeviceSpec device =
        FormattedWithFiles(BlankDevice(kNvram256Pages, kDeviceSerial), SmallFiles(entries));
    const trelsim::DeviceSpec eprom = CacheEmptyingEprom();
    trelsim::BusDescription description;
    // The EPROM shares the bus only because emptying the page cache needs its ROM; the listing
    // itself runs on the first device.
    description.devices = {{device, {}}, {eprom, {}}};
    VirtualBus bus(description, variant);
    if (!bus.ok() || !bus.makeCurrent(device.rom)) return state.SkipWithError("no session");

    Meter meter(std::string(warm ? "ListWarm/" : "ListCold/") + std::to_string(entries), variant);
    // The cache is emptied in warm mode too, and the untimed listing then refills it. The timed
    // listing thus finds entries from this preparation and not from an earlier pass.
    auto prepare = [&] {
        bus.emptyPageCache(eprom.rom, device.rom);
        if (warm) ListAll(bus);
    };
    // The last argument is the answer expected from ListAll: 60 for 60 entries.
    MeasureLoop(state, bus, meter, prepare, [&] { return ListAll(bus); }, entries);
    std::string verdict;
    if (warm) {
        // The total covers all iterations, so a single character in one of them misses the target.
        // Cold runs leave the verdict empty and get only the meter's own.
        const bool quiet = meter.total().characters == 0;
        verdict = quiet ? "no character moved: met" : "characters moved: MISSED";
    }
    meter.report(state, verdict);
}

void FormatDevice(benchmark::State &state, const Variant &variant, uint8_t family, int pages) {
    // Adding the page count gives the two sizes different serials: 0xD1ED7 for 16 pages and
    // 0xD1FC7 for 256.
    const trelsim::DeviceSpec device = BlankDevice(family, kDeviceSerial + pages);
    trelsim::BusDescription description;
    description.devices = {{device, {}}};
    VirtualBus bus(description, variant);
    if (!bus.ok() || !bus.makeCurrent(device.rom)) return state.SkipWithError("no session");
    Meter meter("Format/" + std::to_string(pages), variant);
    // Nothing is prepared between iterations: the first formats blank memory, later ones the
    // device as the previous format left it. The expected answer is 1.
    MeasureLoop(state, bus, meter, [] {}, [&] { return RavoFormat(bus.session(), bus.state()); }, 1);
    meter.report(state);
}

}  // namespace

void RegisterDirectoryScenarios(const RunOptions &options) {
    for (const bool warm : {false, true}) {
        for (const int entries : {3, 60}) {
            // The digits after the slash are the size that the growth table reads from the name.
            // The lambda copies entries and warm because it runs after these loops have ended.
            RegisterScenario(std::string(warm ? "ListWarm/" : "ListCold/") + std::to_string(entries), options,
                             [entries, warm](benchmark::State &state, const Variant &variant) {
                                 ListDirectory(state, variant, entries, warm);
                             });
        }
    }
    RegisterScenario("Format/16", options,
                     [](benchmark::State &state, const Variant &variant) { FormatDevice(state, variant, kNvram16Pages, 16); });
    RegisterScenario("Format/256", options, [](benchmark::State &state, const Variant &variant) {
        FormatDevice(state, variant, kNvram256Pages, 256);
    });
}

}  // namespace ravobench
