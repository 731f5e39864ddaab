/*
 * Builds memory images for EPROM tests, mounts one on a virtual bus and reads the device back for
 * comparison. StartEprom must run before the other fixture methods: it draws the number in rom_
 * and creates bus_, and they find the device by that number. DeviceImage and SetFaults go straight
 * to the model device, past the mount.
 */
#include "eprom_mount.h"

#include <algorithm>

#include "tests/common/unique_rom.h"

namespace mounttest {

using jobtest::DirectoryEntry;
using jobtest::EpromImage;

// Empty content still gets one page, holding just the closing 0. With first = 1, 30 bytes make (30
// + 27) / 28 = 2 pages: page 1 takes 28 bytes and the link 2, page 2 takes 2 bytes and 0.
void PutFilePages(EpromImage &image, uint8_t first, const Bytes &content) {
    std::size_t pages = std::max<std::size_t>(1, (content.size() + 27) / 28);
    for (std::size_t i = 0; i < pages; ++i) {
        // Both ends are clamped to the content's size, so a short last page or empty content does
        // not run past the end.
        auto from = content.begin() + static_cast<std::ptrdiff_t>(std::min(content.size(), 28 * i));
        auto to = content.begin() + static_cast<std::ptrdiff_t>(std::min(content.size(), 28 * (i + 1)));
        Bytes packet(from, to);
        auto page = static_cast<uint8_t>(first + i);
        packet.push_back(i + 1 < pages ? static_cast<uint8_t>(page + 1) : 0);
        image.putPacket(page, packet);
        image.markUsed(page);
    }
}

EpromImage WithFile(const Bytes &content) {
    EpromImage image = EpromImage::Formatted(kEprom64);
    PutFilePages(image, 1, content);
    // The last argument is the page count, rounded up: 57 bytes give 84 / 28 = 3.
    image.putPacket(0, image.root(DirectoryEntry("DATA", 1, 1, static_cast<uint8_t>((content.size() + 27) / 28))));
    return image;
}

EpromImage WithOpenAddFile(const Bytes &content) { return EpromImage::WithOpenAddFile(kEprom64, "LOG ", content); }

EpromImage WithSubdirectory() { return EpromImage::WithSubdirectory(kEprom64, "SUB ", 1); }

int FreePages(const EpromImage &image) {
    int free = 0;
    for (int page = 0; page < image.pages; ++page) free += image.used(page) ? 0 : 1;
    return free;
}

void EpromMountTest::StartEprom(const EpromImage &image, bool serialDriver) {
    rom_ = testcommon::UniqueRom(image.family);
    Start(Bus({trelsim::DeviceDescription{image.device(rom_), {}}}, trelsim::AdapterModel::Programmer),
          serialDriver);
}

ToolRun EpromMountTest::RunOnDevice(const std::vector<std::string> &command, const Bytes &local) {
    const std::pair<std::string, std::string> tokens[] = {{"{local}", Local("local", local)}, {"{device}", Path()}};
    std::vector<std::string> argv;
    for (std::string argument : command) {
        for (const auto &[token, value] : tokens) {
            std::size_t at = argument.find(token);
            // Replaces the first occurrence within the argument, so a token may sit inside a
            // longer one, as in "if={local}".
            if (at != std::string::npos) argument.replace(at, token.size(), value);
        }
        argv.push_back(argument);
    }
    return RunProgram(argv);
}

EpromImage EpromMountTest::DeviceImage() {
    for (const trelsim::DeviceDescription &device : bus_->server().snapshot().devices) {
        if (device.deviceSpec.rom == rom_) return jobtest::ImageOf(device.deviceSpec);
    }
    // The test is marked failed, but the caller still gets an image and runs on.
    ADD_FAILURE() << "no device " << RomText(rom_);
    return EpromImage(kEprom64);
}

void EpromMountTest::SetFaults(const trelsim::DeviceFaults &faults) {
    bus_->server().withDevices([&](const std::vector<trelsim::ModelDevice *> &devices) {
        for (trelsim::ModelDevice *device : devices) {
            if (device->rom() == rom_) device->faults() = faults;
        }
    });
}

void EpromMountTest::ExpectFreePages(int free, const std::string &when) {
    EXPECT_EQ(Stdout({"stat", "-f", "-c", "%f", Path()}), std::to_string(free) + "\n") << "statfs " << when;
    // With --only-values getfattr prints no newline, unlike stat above.
    EXPECT_EQ(Stdout({"getfattr", "--only-values", "-n", "user.ravo.free", Path()}), std::to_string(free))
        << "user.ravo.free " << when;
}

}  // namespace mounttest
