// The fixture of the mount tests: a virtual bus mounted by `ravo mount`, on
// the default driver or on the serial driver (port type 1), with helpers to
// reach its devices' paths and copy local files in.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mounted_bus.h"

namespace mounttest {

trelsim::BusDescription Bus(std::vector<trelsim::DeviceDescription> devices,
                            trelsim::AdapterModel adapter = trelsim::AdapterModel::Passive);

// The program's standard output; a test failure when it does not succeed.
std::string Stdout(const std::vector<std::string> &argv);

class MountFixture : public ::testing::Test {
  protected:
    void SetUp() override { SKIP_WITHOUT_MOUNTS(); }

    // On the default driver, or on the serial driver, which programs no whole
    // packets: there EPROM devices are read-only.
    void Start(const trelsim::BusDescription &description, bool serialDriver = false);
    std::string At(const trelsim::Rom &rom, const std::string &relative = "") const;
    // A local file with the content, in the bus's scratch directory.
    std::string Local(const std::string &name, const Bytes &content) const;
    void Copy(const std::string &from, const std::string &to) const;
    void Unmount() const;

    std::unique_ptr<MountedBus> bus_;
};

}  // namespace mounttest
