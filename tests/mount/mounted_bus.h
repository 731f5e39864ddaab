// A virtual bus served in the test's process and mounted by `ravo mount` in a
// temporary directory, for tests that drive the mount with plain programs;
// after the unmount, the test reads the devices back through the library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/mount_process.h"
#include "ravoapi.h"
#include "sim/bus_description.h"
#include "sim/server.h"
#include "tests/common/bus_devices.h"
#include "tests/common/rom_numbers.h"
#include "tests/support/run_tool.h"

namespace mounttest {

using Bytes = std::vector<uint8_t>;

// Skips the test, with the reason, where mounts cannot be made.
#define SKIP_WITHOUT_MOUNTS()                                                              \
    do {                                                                                   \
        std::string missing = mounttest::MissingForMounts();                               \
        if (!missing.empty()) GTEST_SKIP() << "no FUSE mounts here: " << missing;         \
    } while (false)

using testcommon::Device;

using testcommon::RomText;
Bytes ReadLocal(const std::string &path);
void WriteLocal(const std::string &path, const Bytes &bytes);

class MountedBus {
  public:
    // The scratch directory, and the mount point in it, are made in base.
    explicit MountedBus(const trelsim::BusDescription &description, const std::string &base = "/tmp");
    ~MountedBus();
    MountedBus(const MountedBus &) = delete;
    MountedBus &operator=(const MountedBus &) = delete;

    // Mounts in the foreground with the extra arguments, on this bus's socket
    // unless port names another port; false (and a test failure) when the
    // mount does not appear.
    bool mount(const std::vector<std::string> &extra = {"-o", "rescan=0"}, std::vector<std::string> port = {});
    // fusermount3 -u, then the mount's exit status.
    int unmount();

    const std::string &directory() const { return directory_; }  // scratch space for local files
    const std::string &socket() const { return socket_; }
    std::string path(const std::string &relative) const { return mountpoint_ + "/" + relative; }
    const std::string &mountpoint() const { return mountpoint_; }
    std::string mountLog() const;
    pid_t mountProcess() const { return mount_.pid(); }
    // Waits for the mount process after it was told to end; its exit status.
    int waitForExit();

    trelsim::Server &server() { return server_; }
    // The device leaves the bus, or comes back.
    void setPresent(const trelsim::Rom &rom, bool present);
    // Data memory of the device as it now is, 0xFF where nothing was stored.
    Bytes memory(const trelsim::Rom &rom, std::size_t size);

  private:
    std::string directory_;
    std::string socket_;
    std::string mountpoint_;
    trelsim::Server server_;
    MountProcess mount_;
};

// The devices as the library reads them, in this process, once the mount has
// let go of the port: files of a directory by NAME.EXT (directories as
// NAME/), their contents and attributes.
class LibraryView {
  public:
    // Through the serial driver, or through port type 5 (needed for the
    // active adapter).
    explicit LibraryView(const std::string &socket, int16_t portType = RAVO_PORT_TYPE_SERIAL);
    ~LibraryView();
    LibraryView(const LibraryView &) = delete;
    LibraryView &operator=(const LibraryView &) = delete;

    bool ok() const { return session_ > 0; }
    std::map<std::string, Bytes> files(const trelsim::Rom &rom, const std::vector<std::string> &directories = {});
    std::map<std::string, int> attributes(const trelsim::Rom &rom, const std::vector<std::string> &directories = {});

  private:
    std::vector<FileEntry> list(const trelsim::Rom &rom, const std::vector<std::string> &directories);
    int32_t session_ = 0;
    std::vector<uint8_t> state_;
};

}  // namespace mounttest
