/*
 * Turns one request into bus calls and the JSON that answers it. A list is answered from the
 * devices already found, with no bus call. For the other operations the device is first resolved
 * to a ROM number; then queries build their own JSON, while changes return only a status that
 * RunRequest turns into JSON. Errors travel back as values, so each step tests its result before
 * taking the value out. A change that was made, or may have been made in part, also names its
 * device in the result.
 */
#include "request_runner.h"

#include <algorithm>
#include <cctype>

#include "base64.h"
#include "device_number.h"
#include "records.h"

namespace ravo_gateway {

namespace {

using nlohmann::json;

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 can be.
std::string Upper(std::string text) {
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The pointer leads into the caller's vector, so it holds only while that vector is left alone.
// Null means that no device there has this number.
const DeviceInfo *FindDevice(const std::vector<DeviceInfo> &present, const Rom &rom) {
    for (const DeviceInfo &device : present)
        if (device.rom == rom) return &device;
    return nullptr;
}

// The pages to dump, refused as the tool refuses them.
BusResult<json> RunDump(GatewayBus &bus, const Request &request, const DeviceInfo &device) {
    using ravo_client::Cause;
    using ravo_client::OperationFailed;
    // Status memory and data memory have page counts of their own, and the limits below follow the
    // one asked for.
    const int pages = request.status ? device.statusPages : device.pages;
    const std::string what = "dumping " + RomText(device.rom);
    if (pages == 0)
        return ErrorOf(OperationFailed::Refusal(what, request.status ? Cause::NoStatusMemory : Cause::NoDataMemory));
    // Without a count the dump runs to the last page: from page 4 of 16 that is 12 pages, ending
    // at 15. A first page past the end, say 20 of 16, gives max(-4, 1) = 1, so last becomes 20 and
    // is refused below instead of a negative count reaching the bus.
    const int count = request.count.value_or(std::max(pages - request.first, 1));
    const int last = request.first + count - 1;
    if (last >= pages)
        return ErrorOf(OperationFailed::Refusal(what, Cause::PageBeyondMemory,
                                                {{"page", std::to_string(last)},
                                                 {"memory", request.status ? "status memory" : "data memory"},
                                                 {"last", std::to_string(pages - 1)}}));
    BusResult<std::vector<PageImage>> images = bus.Dump(device.rom, request.first, count, request.status);
    if (!images) return images.error();
    json list = json::array();
    for (const PageImage &image : images.value()) list.push_back(PageJson(image));
    return json{{"rom", RomText(device.rom)}, {"memory", request.status ? "status" : "data"}, {"pages", list}};
}

BusResult<json> RunQuery(GatewayBus &bus, const Request &request, const DeviceInfo &device) {
    const Rom &rom = device.rom;
    // Ls, Stat and Read each add their own keys to a copy of this.
    const json where = {{"rom", RomText(rom)}, {"path", request.path}};
    switch (request.operation) {
    case Operation::Info: {
        BusResult<DeviceInfo> info = bus.Info(rom);
        if (!info) return info.error();
        return DeviceJson(info.value());
    }
    case Operation::Ls: {
        BusResult<std::vector<EntryInfo>> entries = bus.List(rom, request.path);
        if (!entries) return entries.error();
        json list = json::array();
        for (const EntryInfo &entry : entries.value()) list.push_back(EntryJson(entry));
        json answer = where;
        answer["entries"] = list;
        return answer;
    }
    case Operation::Stat: {
        BusResult<EntryInfo> entry = bus.Stat(rom, request.path);
        if (!entry) return entry.error();
        json answer = where;
        answer["entry"] = EntryJson(entry.value());
        return answer;
    }
    case Operation::Read: {
        BusResult<FileData> file = bus.Read(rom, request.path);
        if (!file) return file.error();
        json answer = where;
        answer["data"] = Base64Encode(file.value().bytes);
        answer["size"] = file.value().bytes.size();
        // The key is left out for a file without a counter, so a client can tell that from a
        // counter of 0.
        if (file.value().counter) answer["counter"] = *file.value().counter;
        return answer;
    }
    case Operation::Dump:
        return RunDump(bus, request, device);
    default:
        return Refusal(ErrorCategory::Unsupported, "not a query");
    }
}

BusStatus RunChange(GatewayBus &bus, const Request &request, const Rom &rom) {
    switch (request.operation) {
    case Operation::Write:
        return bus.Write(rom, request.path, request.data, request.replace);
    case Operation::Append:
        return bus.Append(rom, request.path, request.data);
    case Operation::Remove:
        return bus.Remove(rom, request.path);
    case Operation::Mkdir:
        return bus.MakeDirectory(rom, request.path);
    case Operation::Rmdir:
        return bus.RemoveDirectory(rom, request.path);
    case Operation::Rename:
        return bus.Rename(rom, request.path, request.newName);
    case Operation::Format:
        // Only the request's letter case is forgiven. A missing or shortened number fails the
        // comparison, and the refusal comes before anything is sent to the bus.
        if (Upper(request.confirm) != RomText(rom))
            return Refusal(ErrorCategory::BadArgument, "format erases every file: \"confirm\" must be the device's "
                                                       "full number, " + RomText(rom));
        return bus.Format(rom);
    default:
        return Refusal(ErrorCategory::Unsupported, "not a change");
    }
}

}  // namespace

RunResult RunRequest(GatewayBus &bus, const Request &request, const std::vector<DeviceInfo> &present) {
    RunResult result;
    // Handled before the device is resolved, since a list names none.
    if (request.operation == Operation::List) {
        json list = json::array();
        for (const DeviceInfo &device : present) list.push_back(DeviceJson(device));
        result.answer = json{{"devices", list}};
        return result;
    }
    std::vector<Rom> numbers;
    for (const DeviceInfo &device : present) numbers.push_back(device.rom);
    BusResult<Rom> rom = ResolveDevice(request.device, numbers);
    if (!rom) {
        result.answer = rom.error();
        return result;
    }
    // This relies on ResolveDevice answering with one of the numbers it was given. They all come
    // from present, so FindDevice then finds the device.
    const DeviceInfo &device = *FindDevice(present, rom.value());
    if (!IsChange(request.operation)) {
        result.answer = RunQuery(bus, request, device);
        return result;
    }
    BusStatus done = RunChange(bus, request, rom.value());
    if (!done) {
        result.answer = done.error();
        // A failed change may still have changed something: look again.
        const ErrorCategory category = done.error().category;
        // These two categories count as refusals that left the device as it was, for example a
        // format with the wrong confirm text. After a failure of another kind the device is
        // reported as changed.
        if (category != ErrorCategory::BadArgument && category != ErrorCategory::TooLong) result.changed = rom.value();
        return result;
    }
    json answer = {{"rom", RomText(rom.value())}, {"done", true}};
    if (!request.path.empty()) answer["path"] = request.path;
    // This is the size of the request's data: appending 10 bytes to a file of 50 answers 10, not
    // 60.
    if (request.operation == Operation::Write || request.operation == Operation::Append)
        answer["size"] = request.data.size();
    result.answer = answer;
    result.changed = rom.value();
    return result;
}

}  // namespace ravo_gateway
