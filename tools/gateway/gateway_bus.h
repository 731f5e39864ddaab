// What the gateway needs of a bus: one session on one port, the devices on it
// and their changes, and the device and file operations that requests name.
// The gateway calls one operation at a time, from one thread, and never calls
// any but Open while the session is closed. Devices are named by their full
// registration number (the gateway resolves a prefix itself); paths are the
// request's text as it came (/SUB/NAME.EXT), checked by the implementation,
// which answers badArgument (or tooLong) for one it refuses. An
// implementation never throws: every failure is a GatewayError with the
// client library's category and cause text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "bus_result.h"

namespace ravo_gateway {

using Rom = std::array<uint8_t, 8>;
using Bytes = std::vector<uint8_t>;

// A device as the tool's `list` and `info` show it.
struct DeviceInfo {
    Rom rom{};
    std::string description;  // as `ravo list` words it: "KIND (PART)", or "family not known"
    bool known = true;        // the family table describes the family
    std::string part, variant, kind;  // the family table's words
    int memoryType = 0;
    int pages = 0;  // pages of data memory
    int pageLength = 32;
    int statusPages = 0;
    int statusPageLength = 0;
    int bitmapPage = 0;
    bool overdrive = false;
    std::optional<int> freePages;  // where the device holds a file structure
    bool alarm = false;            // the device answers the alarm search

    auto fields() const {
        return std::tie(rom, description, known, part, variant, kind, memoryType, pages, pageLength, statusPages,
                        statusPageLength, bitmapPage, overdrive, freePages, alarm);
    }
    bool operator==(const DeviceInfo &other) const { return fields() == other.fields(); }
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
    std::optional<size_t> size;       // bytes of a file where known
    std::optional<uint32_t> counter;  // a counter file's counter
};

// A file's contents as read.
struct FileData {
    Bytes bytes;
    std::optional<uint32_t> counter;  // a counter file's counter
};

struct PageImage {
    int page = 0;
    Bytes bytes;                     // a page of the memory
    std::optional<long> counter;     // memory with page counters
    std::optional<int> redirectedTo;  // EPROM: the page the page is redirected to
};

// A change on the bus since the previous look, in the watcher's words.
struct PresenceEvent {
    enum class Kind {
        Present,       // there at the first look after Open
        Arrived,       // came since the previous look
        Left,          // gone since the previous look
        Alarm,         // began to signal its alarm
        AlarmCleared,  // stopped signalling it
    };
    Kind kind = Kind::Arrived;
    DeviceInfo device;  // whole for Present and Arrived; rom (and alarm) for the others
};

// "present", "arrived", "left", "alarm", "alarm-cleared".
const char *EventName(PresenceEvent::Kind kind);

class GatewayBus {
  public:
    virtual ~GatewayBus() = default;

    // Starts the session on the port; again after Close or a failure. A failure
    // says why the port cannot be used.
    virtual BusStatus Open() = 0;
    virtual void Close() = 0;

    // One look at the bus: what changed since the previous look. The first look
    // after Open reports every device there as Present; the gateway takes it
    // as the whole bus. A device that came may be given by what the family
    // table says of it alone: the gateway asks Info for the rest once the
    // events are out. A failure means the session is lost: the gateway
    // closes it and opens it again at its interval.
    virtual BusResult<std::vector<PresenceEvent>> Watch() = 0;

    // The device's record read now (its alarm is left false: Watch tells it).
    virtual BusResult<DeviceInfo> Info(const Rom &rom) = 0;
    virtual BusResult<std::vector<EntryInfo>> List(const Rom &rom, const std::string &directory) = 0;
    virtual BusResult<EntryInfo> Stat(const Rom &rom, const std::string &path) = 0;
    virtual BusResult<FileData> Read(const Rom &rom, const std::string &path) = 0;
    // Pages first to first + count - 1 of the data memory, or of the status
    // memory; the gateway has checked them against the device's page count.
    virtual BusResult<std::vector<PageImage>> Dump(const Rom &rom, int first, int count, bool status) = 0;

    // Changes. Write makes a new file, or with replace replaces one safely: the
    // old contents stay whole until the new ones are complete.
    virtual BusStatus Write(const Rom &rom, const std::string &path, const Bytes &data, bool replace) = 0;
    virtual BusStatus Append(const Rom &rom, const std::string &path, const Bytes &data) = 0;
    virtual BusStatus Remove(const Rom &rom, const std::string &path) = 0;
    virtual BusStatus MakeDirectory(const Rom &rom, const std::string &path) = 0;
    virtual BusStatus RemoveDirectory(const Rom &rom, const std::string &path) = 0;
    // newName is a bare NAME.EXT in the same directory.
    virtual BusStatus Rename(const Rom &rom, const std::string &path, const std::string &newName) = 0;
    virtual BusStatus Format(const Rom &rom) = 0;
};

}  // namespace ravo_gateway
