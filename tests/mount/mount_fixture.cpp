/*
 * Lays out device memories, starts the mount and runs programs on it. Start creates bus_, which
 * At, Local, Copy and Unmount use, so bus_ must be set before them. A failed ASSERT here leaves
 * only the helper that holds it; the calling test goes on.
 */
#include "mount_fixture.h"

#include "tests/common/packet_bytes.h"
#include "tests/common/unique_rom.h"

namespace mounttest {

void PutPage(Bytes &memory, int page, const Bytes &packet) {
    // Grows just to the end of this page, filling with 0xFF: page 2 in empty memory gives 3 *
    // kPage bytes. Pages can thus be put in any order.
    if (memory.size() < static_cast<std::size_t>((page + 1) * kPage)) memory.resize((page + 1) * kPage, 0xFF);
    std::copy(packet.begin(), packet.end(), memory.begin() + page * kPage);
}


trelsim::DeviceDescription DemoDevice(uint8_t family) {
    for (trelsim::DeviceDescription device : trelsim::LoadBusDescription(RAVO_SOURCE_DIR "/examples/demo-bus.json").devices) {
        if (device.deviceSpec.rom[0] != family) continue;
        // The demo file's ROM is replaced by another of the same family, so callers must take it
        // from the returned description.
        device.deviceSpec.rom = testcommon::UniqueRom(family);
        return device;
    }
    ADD_FAILURE() << "no device of family " << int{family} << " on the demo bus";
    return {};
}

std::string Stdout(const std::vector<std::string> &argv) {
    ToolRun run = RunProgram(argv);
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(run.status, 0) << argv[0] << ": " << run.err;
    return run.out;
}

void MountFixture::Start(const trelsim::BusDescription &description, bool serialDriver, const std::string &base) {
    bus_ = std::make_unique<MountedBus>(description, base);
    if (serialDriver) ASSERT_TRUE(bus_->mount({}, {"--device", bus_->socket(), "--type", "1"}));
    else ASSERT_TRUE(bus_->mount());
}

std::string MountFixture::At(const trelsim::Rom &rom, const std::string &relative) const {
    return bus_->path(RomText(rom) + (relative.empty() ? "" : "/" + relative));
}

std::string MountFixture::Local(const std::string &name, const Bytes &content) const {
    std::string path = bus_->directory() + "/" + name;
    WriteLocal(path, content);
    return path;
}

void MountFixture::Copy(const std::string &from, const std::string &to) const {
    ToolRun run = RunProgram({"cp", from, to});
    ASSERT_EQ(run.status, 0) << run.err << bus_->mountLog();
}

void MountFixture::Unmount() const { ASSERT_EQ(bus_->unmount(), 0) << bus_->mountLog(); }

}  // namespace mounttest
