/*
 * Builds the device specs that scenarios put on their virtual buses. FormattedWithFiles serves a
 * blank spec on a temporary bus, has the library format it and write the files, then returns a
 * snapshot of the simulated device; SmallFiles and Content can supply its input. The EPROM specs
 * are composed from an EpromImage instead. Require turns a failed step into an exception, so a
 * half-prepared device is not returned.
 */
#include "device_images.h"

#include <stdexcept>

#include "ravoapi.h"
#include "tests/common/file_entry.h"
#include "tests/support/eprom_image.h"
#include "trel/file_format.h"
#include "virtual_bus.h"

namespace ravobench {
namespace {

using ravo::kAddFileExtension;

void Require(bool ok, const std::string &what) {
    if (!ok) throw std::runtime_error("preparing a device: " + what);
}

}  // namespace

// Values wrap modulo 256: seed 0x11 gives 17, 24, 31, and so on, with 255 at index 34 and 6 at
// index 35.
Bytes Content(int n, uint8_t seed) {
    Bytes bytes(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(seed + 7 * i);
    return bytes;
}

std::vector<FileContent> SmallFiles(int count) {
    std::vector<FileContent> files;
    // Index 27 gives FBBX. The two middle letters allow 676 names, so a larger count would run
    // past Z.
    for (int i = 0; i < count; ++i) {
        // Names take letters and the digits 1 to 9.
        const std::string name = {'F', static_cast<char>('A' + i / 26), static_cast<char>('A' + i % 26), 'X'};
        files.push_back({name, Content(10, static_cast<uint8_t>(i))});
    }
    return files;
}

trelsim::DeviceSpec BlankDevice(uint8_t family, uint64_t serial) {
    trelsim::DeviceSpec deviceSpec;
    deviceSpec.rom = MakeRom(family, serial);
    deviceSpec.memory.assign(trelsim::DataMemorySize(family), 0xFF);
    return deviceSpec;
}

trelsim::DeviceSpec FormattedWithFiles(const trelsim::DeviceSpec &blank, const std::vector<FileContent> &files) {
    trelsim::BusDescription description;
    description.devices.push_back({blank, {}});
    VirtualBus bus(description, Variant{});
    Require(bus.ok() && bus.makeCurrent(blank.rom), "session");
    Require(RavoFormat(bus.session(), bus.state()) == 1, "format");
    for (const FileContent &file : files) {
        FileEntry entry = testcommon::Entry(file.name, 0);
        int16_t room = 0;
        const int32_t handle = RavoCreateFile(bus.session(), bus.state(), &room, &entry);
        Require(handle >= 0, "create " + file.name + ": " + std::to_string(handle));
        // The length is narrowed to int16_t, so a file's data must stay within 32767 bytes.
        const int32_t written = RavoWriteFile(bus.session(), bus.state(), static_cast<int16_t>(handle),
                                              file.data.data(), static_cast<int16_t>(file.data.size()));
        Require(written == static_cast<int32_t>(file.data.size()), "write " + file.name);
    }
    return bus.snapshot().devices.at(0).deviceSpec;
}

trelsim::DeviceSpec CacheEmptyingEprom() {
    return jobtest::EpromImage::Formatted(kEpromType3).device(MakeRom(kEpromType3, 0xCAC4E));
}

trelsim::DeviceSpec EpromWithAddFile(uint64_t serial, const Bytes &content) {
    jobtest::EpromImage image = jobtest::EpromImage::Formatted(kEpromType3);
    // The directory entry, the content and the used mark all refer to page 1 and must change
    // together.
    image.putPacket(0, image.root(jobtest::DirectoryEntry("LOGS", kAddFileExtension, 1, 0)));
    image.putBytes(1, 1, content);
    image.markUsed(1);
    return image.device(MakeRom(kEpromType3, serial));
}

}  // namespace ravobench
