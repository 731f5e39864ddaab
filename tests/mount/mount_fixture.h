// The fixture of the mount tests: a virtual bus mounted by `ravo mount`, on
// the default driver or on the serial driver (port type 1), with helpers to
// reach its devices' paths and copy local files in.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mounted_bus.h"
#include "tests/common/bytes.h"
#include "tests/common/families.h"

namespace mounttest {

using testcommon::kNvram16;
using testcommon::kEprom16;
using testcommon::kCounters;
constexpr int kPage = 32;

using testcommon::Bus;

using testcommon::Text;
// The packet at the start of the page, the memory grown (erased) to hold it.
void PutPage(Bytes &memory, int page, const Bytes &packet);
// A formatted root of a 16-page device: the bitmap in the header, page 0 used.
inline Bytes Formatted16() { return testcommon::FormattedSmallRoot(); }
// A device of the demo bus, under a number of its own.
trelsim::DeviceDescription DemoDevice(uint8_t family);

// The program's standard output; a test failure when it does not succeed.
std::string Stdout(const std::vector<std::string> &argv);

class MountFixture : public ::testing::Test {
  protected:
    void SetUp() override { SKIP_WITHOUT_MOUNTS(); }

    // On the default driver, or on the serial driver, which programs no whole
    // packets: there EPROM devices are read-only.
    void Start(const trelsim::BusDescription &description, bool serialDriver = false,
               const std::string &base = "/tmp");
    std::string At(const trelsim::Rom &rom, const std::string &relative = "") const;
    // A local file with the content, in the bus's scratch directory.
    std::string Local(const std::string &name, const Bytes &content) const;
    void Copy(const std::string &from, const std::string &to) const;
    void Unmount() const;

    std::unique_ptr<MountedBus> bus_;
};

}  // namespace mounttest
