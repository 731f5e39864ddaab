// Reading and writing files of 1, 8 and 64 pages on a 256-page device; the
// files of 8 and 64 pages are also read, and that of 64 written, behind 16 ms.
#include <cstring>

#include "device_images.h"
#include "ravoapi.h"
#include "scenario.h"

namespace ravobench {
namespace {

constexpr uint64_t kDeviceSerial = 0xF11E5;

// Zero-initialising leaves the extension at 0, which is also what FormattedWithFiles passes for
// its files, so opening finds the file prepared there.
FileEntry DataEntry() {
    FileEntry entry{};
    std::memcpy(entry.name, "DATA", 4);
    return entry;
}

// Opens, reads and closes the file with an empty page cache, as after a
// fresh start; also counts the resets of the chain read alone.
void ReadFile(benchmark::State &state, const Variant &variant, int pages) {
    const Bytes content = Content(pages * kFileBytesPerPage, 0x11);
    const trelsim::DeviceSpec device =
        FormattedWithFiles(BlankDevice(kNvram256Pages, kDeviceSerial), {{"DATA", content}});
    // This second device shares the bus only so that emptyPageCache can switch to it and back; it
    // takes no part in the timed read.
    const trelsim::DeviceSpec eprom = CacheEmptyingEprom();
    trelsim::BusDescription description;
    description.devices = {{device, {}}, {eprom, {}}};
    VirtualBus bus(description, variant);
    if (!bus.ok() || !bus.makeCurrent(device.rom)) return state.SkipWithError("no session");

    Meter meter("ReadFile/" + std::to_string(pages), variant);
    Bytes out(content.size());
    // Both totals run over every call of openReadClose, so the mean below is per successful open
    // and not per timed iteration.
    uint64_t chainResets = 0, reads = 0;
    auto openReadClose = [&]() -> int32_t {
        FileEntry entry = DataEntry();
        const int32_t file = RavoOpenFile(bus.session(), bus.state(), &entry);
        if (file < 0) return file;
        // Taken after the open, so the resets spent finding the file in the directory are left out
        // of chainResets.
        const uint64_t before = bus.stats().resets;
        const int32_t read = RavoReadFile(bus.session(), bus.state(), static_cast<int16_t>(file), out.data(),
                                          static_cast<int16_t>(out.size()));
        chainResets += bus.stats().resets - before;
        ++reads;
        // The handle is closed even when the read failed, so later iterations do not run out of
        // handles; the read's own result is what gets returned.
        RavoCloseFile(bus.session(), bus.state(), static_cast<int16_t>(file));
        return read;
    };
    // The cache is emptied before each measured call, otherwise later reads could be answered
    // without the bus. The last argument is the byte count a complete read returns.
    MeasureLoop(
        state, bus, meter, [&] { bus.emptyPageCache(eprom.rom, device.rom); }, openReadClose,
        static_cast<int32_t>(content.size()));
    // If no open succeeded, reads is still 0 and the mean is set to 0 instead of dividing by zero.
    const double perRead = reads > 0 ? static_cast<double>(chainResets) / static_cast<double>(reads) : 0;
    state.counters["chain_resets"] = perRead;
    // The text shows the rounded mean but the verdict uses the exact one: 1.25 resets per read
    // prints as 1 and still counts as missed.
    meter.report(state, "chain read " + std::to_string(static_cast<int>(perRead + 0.5)) + " reset(s)" +
                            (perRead <= 1.0 ? " (target 1) met" : " (target 1) MISSED"));
}

// Creates and writes the file with an empty page cache, as the first write
// after a fresh start does; the previous iteration's file is deleted untimed
// before.
void WriteFile(benchmark::State &state, const Variant &variant, int pages) {
    const Bytes content = Content(pages * kFileBytesPerPage, 0x22);
    // The device starts formatted and without files, so the first deleteOld has nothing to remove;
    // its result is not looked at.
    const trelsim::DeviceSpec device = FormattedWithFiles(BlankDevice(kNvram256Pages, kDeviceSerial), {});
    const trelsim::DeviceSpec eprom = CacheEmptyingEprom();
    trelsim::BusDescription description;
    description.devices = {{device, {}}, {eprom, {}}};
    VirtualBus bus(description, variant);
    if (!bus.ok() || !bus.makeCurrent(device.rom)) return state.SkipWithError("no session");

    Meter meter("WriteFile/" + std::to_string(pages), variant);
    auto deleteOld = [&] {
        FileEntry entry = DataEntry();
        RavoDeleteFile(bus.session(), bus.state(), &entry);
        // Emptied after the deletion, so that pages the deletion itself brought into the cache do
        // not speed up the timed write.
        bus.emptyPageCache(eprom.rom, device.rom);
    };
    auto createWrite = [&]() -> int32_t {
        FileEntry entry = DataEntry();
        int16_t room = 0;
        const int32_t file = RavoCreateFile(bus.session(), bus.state(), &room, &entry);
        // A negative handle is passed on as the result. It cannot equal the expected byte count,
        // so a failed create is not mistaken for a full write.
        if (file < 0) return file;
        return RavoWriteFile(bus.session(), bus.state(), static_cast<int16_t>(file), content.data(),
                             static_cast<int16_t>(content.size()));
    };
    MeasureLoop(state, bus, meter, deleteOld, createWrite, static_cast<int32_t>(content.size()));
    meter.report(state);
}

}  // namespace

void RegisterFileScenarios(const RunOptions &options) {
    for (const int pages : {1, 8, 64}) {
        // The page count is captured by value because the body can run after this loop has moved
        // on.
        RegisterScenario(
            "ReadFile/" + std::to_string(pages), options,
            [pages](benchmark::State &state, const Variant &variant) { ReadFile(state, variant, pages); },
            pages == 1 ? std::vector<int>{} : std::vector<int>{kSlowConverterMs});
    }
    for (const int pages : {1, 8, 64}) {
        RegisterScenario(
            "WriteFile/" + std::to_string(pages), options,
            [pages](benchmark::State &state, const Variant &variant) { WriteFile(state, variant, pages); },
            pages == 64 ? std::vector<int>{kSlowConverterMs} : std::vector<int>{});
    }
}

}  // namespace ravobench
