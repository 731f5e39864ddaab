// One virtual device (or a few) on its own virtual bus, reached through
// ravoapi and the serial driver module, and the on-device formats written out
// from their rules: packets (length, data, inverted CRC-16 seeded with the
// page number), directory entries and file chains.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ravoapi.h"
#include "sim/server.h"
#include "tests/common/file_entry.h"
#include "tests/common/packet_bytes.h"
#include "tests/common/patterns.h"
#include "tests/common/unique_rom.h"
#include "tests/common/virtual_port.h"

namespace filestruct_test {

using Bytes = std::vector<uint8_t>;

constexpr int kPageSize = 32;

using testcommon::Entry;
using testcommon::NameOf;
using testcommon::PacketBytes;
using testcommon::Pattern;
using testcommon::UniqueRom;

// A device of the family whose data memory starts as `memory` (0xFF beyond).
trelsim::DeviceSpec DeviceOf(uint8_t family, Bytes memory = {});

// Memory of `pages` pages, all 0xFF, with packets placed in some of them.
Bytes MemoryWithPackets(int pages, const std::vector<std::pair<uint8_t, Bytes>> &packets);

class VirtualDevice {
  public:
    explicit VirtualDevice(const trelsim::DeviceSpec &deviceSpec);
    // Several devices on the bus; the first one is current. The default
    // adapter gives the strong pull-up that the EEPROM types copy under.
    explicit VirtualDevice(const std::vector<trelsim::DeviceSpec> &devices,
                           trelsim::AdapterModel adapter = trelsim::AdapterModel::Powered);
    ~VirtualDevice();
    VirtualDevice(const VirtualDevice &) = delete;
    VirtualDevice &operator=(const VirtualDevice &) = delete;

    int32_t session() const { return session_; }
    void *state() { return state_.data(); }
    uint8_t *stateBytes() { return state_.data(); }
    const trelsim::Rom &rom(size_t device = 0) const { return roms_.at(device); }

    // Makes a device of the bus the port's current one (RavoRom).
    void makeCurrent(size_t device);
    // Ends the port's session, or starts a new one; the state buffer stays.
    void endSession();
    void startSession();

    // A device's data memory as the virtual bus now holds it.
    Bytes memory(size_t device = 0) const;
    Bytes page(int page, size_t device = 0) const;
    trelsim::DeviceSpec snapshot(size_t device = 0) const;

    // Characters the driver sent on the line since the last reset of the count.
    uint64_t lineCharacters() const;
    void resetLineCount();

    void withDevice(const std::function<void(trelsim::ModelDevice &)> &action);

  private:
    testcommon::VirtualPort port_;
    std::vector<trelsim::Rom> roms_;
    int32_t session_ = 0;
    std::vector<uint8_t> state_;
};

// Runs work in a child process, as another program using the library on its
// own (its own page cache and state buffer); the child's exit status, or -1.
int RunInOtherProcess(const std::function<int()> &work);

// File-operation shorthands on a device.
int32_t WriteNewFile(VirtualDevice &device, const char *name, uint8_t extension, const Bytes &content,
                     int16_t *maxSize = nullptr);
// The content of a file; the error code as the only element's negative when
// opening or reading fails (see ReadResult).
struct ReadResult {
    int32_t code = 0;  // bytes read, or the failure code
    Bytes content;
};
ReadResult ReadWholeFile(VirtualDevice &device, const char *name, uint8_t extension, int16_t capacity = 8000);

// Names of the current directory's listing, "NAME.ext" per record.
std::vector<std::string> Listing(VirtualDevice &device);

}  // namespace filestruct_test
