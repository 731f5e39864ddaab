// Program jobs that write a 2-page file and make a directory on a 64-page
// EPROM device of memory type 3, through a programming adapter. Each
// iteration programs a fresh device and compares what the device then holds
// with an image written out from the on-device rules.
#include <cstring>
#include <functional>
#include <memory>

#include "device_images.h"
#include "ravoapi.h"
#include "scenario.h"
#include "tests/support/eprom_image.h"
#include "trel/file_format.h"

namespace ravobench {
namespace {

using jobtest::DirectoryEntry;
using jobtest::EpromImage;

constexpr uint64_t kSerial = 0xE9A0B;
constexpr uint8_t kFileExtension = 1;
using ravo::kDirectoryExtension;
constexpr uint8_t kEndOfChain = 0;

Bytes Packet(const Bytes &content, uint8_t continuation) {
    Bytes packet = content;
    packet.push_back(continuation);
    return packet;
}

// The file's pages 1 and 2 (28 bytes and the continuation each); the root,
// whose page 0 is used, moves to the lowest free page 3 and page 0 is
// redirected there.
EpromImage WithTwoPageFile(const Bytes &content) {
    EpromImage image = EpromImage::Formatted(kEpromType3);
    const Bytes first(content.begin(), content.begin() + kFileBytesPerPage);
    const Bytes second(content.begin() + kFileBytesPerPage, content.end());
    image.putPacket(1, Packet(first, 2));
    image.putPacket(2, Packet(second, kEndOfChain));
    image.putPacket(3, image.root(DirectoryEntry("DATA", kFileExtension, 1, 2)));
    image.redirect(0, 3);
    for (uint8_t page : {1, 2, 3}) image.markUsed(page);
    return image;
}

// The subdirectory's first packet in page 1 (header naming the root as its
// parent), the root with its entry moved to page 2.
EpromImage WithDirectory() {
    EpromImage image = EpromImage::Formatted(kEpromType3);
    image.putPacket(1, Bytes{0xAA, 0x00, 'R', 'O', 'O', 'T', 0x00, kEndOfChain});
    image.putPacket(2, image.root(DirectoryEntry("DOCS", kDirectoryExtension, 1, 0)));
    image.redirect(0, 2);
    for (uint8_t page : {1, 2}) image.markUsed(page);
    return image;
}

int32_t WriteTwoPageFile(VirtualBus &bus, const Bytes &content) {
    FileEntry entry{};
    std::memcpy(entry.name, "DATA", 4);
    entry.extension = kFileExtension;
    int16_t room = 0;
    const int32_t file = RavoCreateFile(bus.session(), bus.state(), &room, &entry);
    if (file < 0) return file;
    const int32_t written = RavoWriteFile(bus.session(), bus.state(), static_cast<int16_t>(file), content.data(),
                                          static_cast<int16_t>(content.size()));
    return written == static_cast<int32_t>(content.size()) ? 1 : written;
}

int32_t MakeDirectory(VirtualBus &bus) {
    uint8_t name[4] = {'D', 'O', 'C', 'S'};
    return RavoDirectoryMR(bus.session(), bus.state(), 0, name);
}

// The change inside a program job: create it, make the change, run it.
int32_t InJob(VirtualBus &bus, const std::function<int32_t(VirtualBus &)> &change) {
    const int32_t created = RavoCreateProgramJob(bus.session(), bus.state());
    if (created != 1) return created;
    const int32_t changed = change(bus);
    if (changed != 1) return changed;
    return RavoDoProgramJob(bus.session(), bus.state());
}

void RunJob(benchmark::State &state, const Variant &variant, const std::string &name,
            const std::function<int32_t(VirtualBus &)> &change, const EpromImage &expected) {
    const trelsim::DeviceSpec eprom = EpromImage::Formatted(kEpromType3).device(MakeRom(kEpromType3, kSerial));
    trelsim::BusDescription description;
    description.adapter = trelsim::AdapterModel::Programmer;
    description.devices = {{eprom, {}}};
    Meter meter(name, variant);
    std::unique_ptr<VirtualBus> bus;
    for (auto _ : state) {
        state.PauseTiming();
        bus.reset();
        bus = std::make_unique<VirtualBus>(description, variant);
        if (!bus->ok() || !bus->makeCurrent(eprom.rom)) return state.SkipWithError("no session");
        const auto before = bus->stats();
        state.ResumeTiming();
        meter.start(before);
        const int32_t result = InJob(*bus, change);
        meter.stop(bus->stats());
        if (result != 1) {
            // The serial driver has no block programming: such a job cannot run there.
            const std::string why = "job answered " + std::to_string(result);
            if (variant.portType == kSerialType) meter.reportUnavailable(state, why);
            return state.SkipWithError(why.c_str());
        }
        const std::string differences =
            jobtest::Differences(expected, jobtest::ImageOf(bus->snapshot().devices.at(0).deviceSpec));
        if (!differences.empty()) return state.SkipWithError(("device differs: " + differences).c_str());
    }
    bus.reset();
    meter.report(state, "memory and status as the rules give them: met");
}

}  // namespace

void RegisterEpromScenarios(const RunOptions &options) {
    RunOptions fewer = options;
    fewer.fastIterations = std::min(options.fastIterations, 5);
    const Bytes content = Content(2 * kFileBytesPerPage, 0x5C);
    const ScenarioBody writeFile = [content](benchmark::State &state, const Variant &variant) {
        RunJob(
            state, variant, "EpromWriteFile/2", [content](VirtualBus &bus) { return WriteTwoPageFile(bus, content); },
            WithTwoPageFile(content));
    };
    RegisterScenario("EpromWriteFile/2", fewer, writeFile);
    RegisterOnActiveAdapter("EpromWriteFile/2", fewer, writeFile);
    RegisterScenario("EpromMakeDirectory", fewer, [](benchmark::State &state, const Variant &variant) {
        RunJob(state, variant, "EpromMakeDirectory", MakeDirectory, WithDirectory());
    });
}

}  // namespace ravobench
