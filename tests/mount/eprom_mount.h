// An EPROM device mounted on a bus with the programmer adapter: through the
// default driver (port type 5), which programs whole packets, or through the
// serial driver (type 1), where it is read-only. The device's memory and
// status memory read back as an image, to compare with one laid out by the
// format rules.
#pragma once

#include <string>

#include "mount_fixture.h"
#include "tests/common/families.h"
#include "tests/support/eprom_image.h"
#include "tests/support/eprom_scenarios.h"

namespace mounttest {

using testcommon::kEprom64;
// The start images and the page layouts of the EPROM tests are the shared
// table's (tests/support/eprom_scenarios.h).
using jobtest::FreePages;
using jobtest::MoveRoot;
using jobtest::PutFilePages;
using jobtest::WithFile;
using jobtest::WithOpenAddFile;
using jobtest::WithSubdirectory;

class EpromMountTest : public MountFixture {
  protected:
    void StartEprom(const jobtest::EpromImage &image, bool serialDriver = false);
    // The device's path in the mount, or that of an entry on it.
    std::string Path(const std::string &relative = "") const { return At(rom_, relative); }
    // Runs the command with "{local}" standing for a local file holding
    // `local` and "{device}" for the device's path in the mount.
    ToolRun RunOnDevice(const std::vector<std::string> &command, const Bytes &local);
    jobtest::EpromImage DeviceImage();
    void SetFaults(const trelsim::DeviceFaults &faults);
    // The free pages that statfs and the user.ravo.free attribute show; both
    // must agree with the device's page bitmap.
    void ExpectFreePages(int free, const std::string &when);

    trelsim::Rom rom_{};
};

}  // namespace mounttest
