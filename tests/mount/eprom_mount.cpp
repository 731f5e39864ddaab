/*
 * Mounts one EPROM device and lets tests run commands on it, inject faults and read it back.
 * StartEprom must come first, as it sets rom_, by which the others find the device. DeviceImage
 * and SetFaults ask the bus server directly, while RunOnDevice and ExpectFreePages go through the
 * mount.
 */
#include "eprom_mount.h"

#include "tests/common/unique_rom.h"

namespace mounttest {

using jobtest::EpromImage;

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
            // Only the first occurrence of each token in an argument is replaced.
            std::size_t at = argument.find(token);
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
    // The failure does not end the test, so an image must still be returned.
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
    // stat ends its output with a newline, getfattr --only-values does not: 3 free pages read
    // "3\n" and "3".
    EXPECT_EQ(Stdout({"stat", "-f", "-c", "%f", Path()}), std::to_string(free) + "\n") << "statfs " << when;
    EXPECT_EQ(Stdout({"getfattr", "--only-values", "-n", "user.ravo.free", Path()}), std::to_string(free))
        << "user.ravo.free " << when;
}

}  // namespace mounttest
