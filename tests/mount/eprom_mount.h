// An EPROM device mounted on a bus with the programmer adapter: through the
// default driver (port type 5), which programs whole packets, or through the
// serial driver (type 1), where it is read-only. The device's memory and
// status memory read back as an image, to compare with one laid out by the
// format rules; the start images the EPROM tests share.
#pragma once

#include <string>

#include "eprom_image.h"
#include "mount_fixture.h"

namespace mounttest {

constexpr uint8_t kEprom64 = 0x0B;  // memory type 3, 64 pages, the bitmap at status page 8

// The content as a file's pages hold it: at most 28 bytes a page, each
// followed by the next page of the chain (pages in order from first), 0 last.
void PutFilePages(jobtest::EpromImage &image, uint8_t first, const Bytes &content);

// A formatted device whose root holds DATA.1 on page 1 with this content.
jobtest::EpromImage WithFile(const Bytes &content);
// A formatted device whose root holds the open add-file LOG.100, its content
// from position 1 of page 1.
jobtest::EpromImage WithOpenAddFile(const Bytes &content);
// A formatted device whose root holds the empty subdirectory SUB on page 1.
jobtest::EpromImage WithSubdirectory();

// Pages without a used mark: what the device's page bitmap counts as free.
int FreePages(const jobtest::EpromImage &image);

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
