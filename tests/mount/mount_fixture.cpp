/*
 * Puts a virtual bus behind a mount and runs ordinary programs on its paths. Start must come
 * first, because the other fixture methods reach the mount through bus_. A program that fails is
 * reported together with its error output.
 */
#include "mount_fixture.h"

namespace mounttest {

trelsim::BusDescription Bus(std::vector<trelsim::DeviceDescription> devices, trelsim::AdapterModel adapter) {
    trelsim::BusDescription description;
    description.adapter = adapter;
    description.devices = std::move(devices);
    return description;
}

std::string Stdout(const std::vector<std::string> &argv) {
    ToolRun run = RunProgram(argv);
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(run.status, 0) << argv[0] << ": " << run.err;
    return run.out;
}

void MountFixture::Start(const trelsim::BusDescription &description, bool serialDriver) {
    bus_ = std::make_unique<MountedBus>(description);
    // A failed ASSERT leaves this function, not the test that called it.
    if (serialDriver) ASSERT_TRUE(bus_->mount({}, {"--device", bus_->socket(), "--type", "1"}));
    else ASSERT_TRUE(bus_->mount());
}

std::string MountFixture::At(const trelsim::Rom &rom, const std::string &relative) const {
    // An empty relative path gives the device's own directory, without a trailing slash.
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
