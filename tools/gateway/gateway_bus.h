// What the gateway needs of a bus: one session on one port, the devices on it
// and their changes, and the device and file operations that requests name.
// The gateway calls one operation at a time, from one thread, and never calls
// any but Open while the session is closed. Devices are named by their full
// registration number (the gateway resolves a prefix itself); paths are the
// request's text as it came (/SUB/NAME.EXT), checked by the implementation,
// which answers bad-argument for one it refuses. An implementation never
// throws: every failure is a GatewayError with the client library's category
// and cause text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bus_result.h"

namespace ravo_gateway {

using Rom = std::array<uint8_t, 8>;
using Bytes = std::vector<uint8_t>;

struct DeviceInfo {
    Rom rom{};
    std::string description;       // the family table's words for the family
    int memoryType = 0;
    int pages = 0;                 // pages of data memory
    std::optional<int> freePages;  // where the device holds a file structure
    bool alarm = false;            // the device answers the alarm search

    bool operator==(const DeviceInfo &other) const {
        return rom == other.rom && description == other.description && memoryType == other.memoryType &&
               pages == other.pages && freePages == other.freePages && alarm == other.alarm;
    }
    bool operator!=(const DeviceInfo &other) const { return !(*this == other); }
};

// A directory entry as the tool lists it.
struct EntryInfo {
    std::string name;  // NAME.EXT, or NAME for a directory
    std::string kind;  // "file", "directory", "add-file", "counter file"
    int extension = 0;
    int startPage = 0;
    int pages = 0;
    int attribute = 0;
    std::optional<size_t> size;  // bytes of a file where known
};

struct PageImage {
    int page = 0;
    Bytes bytes;  // 32 bytes
};

// A change on the bus since the previous look.
struct PresenceEvent {
    enum class Kind { Arrived, Departed, AlarmChanged };
    Kind kind = Kind::Arrived;
    DeviceInfo device;  // whole for an arrival; rom (and alarm) for the others
};

class GatewayBus {
  public:
    virtual ~GatewayBus() = default;

    // Starts the session on the port; again after Close or a failure. A failure
    // says why the port cannot be used.
    virtual BusStatus Open() = 0;
    virtual void Close() = 0;

    // One look at the bus: what changed since the previous look. The first look
    // after Open reports every device present as arrived; the gateway takes it
    // as the whole bus. A failure means the session is lost: the gateway closes
    // it and opens it again at its interval.
    virtual BusResult<std::vector<PresenceEvent>> Watch() = 0;

    virtual BusResult<DeviceInfo> Info(const Rom &rom) = 0;
    virtual BusResult<std::vector<EntryInfo>> List(const Rom &rom, const std::string &directory) = 0;
    virtual BusResult<EntryInfo> Stat(const Rom &rom, const std::string &path) = 0;
    virtual BusResult<Bytes> Read(const Rom &rom, const std::string &path) = 0;
    // Pages first to first + count - 1 of data memory; the gateway has checked
    // them against the device's page count.
    virtual BusResult<std::vector<PageImage>> Dump(const Rom &rom, int first, int count) = 0;

    // Changes. Write replaces a file safely: the old contents stay whole until
    // the new ones are complete.
    virtual BusStatus Write(const Rom &rom, const std::string &path, const Bytes &data) = 0;
    virtual BusStatus Append(const Rom &rom, const std::string &path, const Bytes &data) = 0;
    virtual BusStatus Remove(const Rom &rom, const std::string &path) = 0;
    virtual BusStatus MakeDirectory(const Rom &rom, const std::string &path) = 0;
    virtual BusStatus RemoveDirectory(const Rom &rom, const std::string &path) = 0;
    // newName is a bare NAME.EXT in the same directory.
    virtual BusStatus Rename(const Rom &rom, const std::string &path, const std::string &newName) = 0;
    virtual BusStatus Format(const Rom &rom) = 0;
};

}  // namespace ravo_gateway
