// The bus of --remote: BusAccess through a gateway's requests. The gateway
// answers with the client's categories and cause texts and says what it was
// doing, so a failure here is the OperationFailed a local run would have
// thrown; the device an argument names is found among the gateway's
// devices as Session::select finds it on the bus.
#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "base64.h"
#include "commands.h"
#include "errors.h"
#include "gateway_error.h"
#include "password_file.h"
#include "records.h"
#include "remote_client.h"

namespace ravo_tool {

namespace {

using nlohmann::json;
using ravo_gateway::DeviceInfo;

// The family record as a local session reads it from the family table.
FamilyRecord FamilyRecordOf(const DeviceInfo &device) {
    FamilyRecord record;
    record.known = device.known;
    if (!device.known) return record;
    RavoFamilySpec &table = record.familySpec;
    table.pageCount = static_cast<uint16_t>(device.pages);
    table.pageLength = static_cast<uint16_t>(device.pageLength);
    table.statusPageCount = static_cast<uint16_t>(device.statusPages);
    table.statusPageLength = static_cast<uint16_t>(device.statusPageLength);
    table.overdriveCapable = device.overdrive ? 1 : 0;
    table.memoryType = static_cast<uint16_t>(device.memoryType);
    const std::string text = device.part + "," + device.variant + "," + device.kind;
    std::strncpy(table.description, text.c_str(), sizeof table.description - 1);
    RavoFamilyProperties &properties = record.properties;
    properties.maxPage = static_cast<uint8_t>(std::max(device.pages - 1, 0));
    properties.memoryType = static_cast<uint8_t>(device.memoryType);
    properties.bitmapPage = static_cast<uint8_t>(device.bitmapPage);
    properties.maxStatusPage = static_cast<uint8_t>(std::max(device.statusPages - 1, 0));
    properties.overdriveCapable = device.overdrive ? 1 : 0;
    record.description = {device.part, device.variant, device.kind};
    return record;
}

// The stored entry an entry record shows: its name padded with spaces.
FileEntry FileEntryOf(const ravo_gateway::EntryInfo &info) {
    FileEntry entry{};
    std::string name = info.name;
    if (info.extension != kDirectoryExtension) name = name.substr(0, name.rfind('.'));
    for (std::size_t i = 0; i < sizeof entry.name; ++i)
        entry.name[i] = static_cast<uint8_t>(i < name.size() ? name[i] : ' ');
    entry.extension = static_cast<uint8_t>(info.extension);
    entry.startPage = static_cast<uint8_t>(info.startPage);
    entry.pageCount = static_cast<uint8_t>(info.pages);
    entry.attribute = static_cast<uint8_t>(info.attribute);
    return entry;
}

[[noreturn]] void Malformed(const std::string &root, const std::string &operation) {
    throw std::runtime_error("the gateway " + root + " answered " + operation + " in a form this ravo does not read");
}

class RemoteBus : public BusAccess {
  public:
    explicit RemoteBus(std::unique_ptr<ravo_gateway::RemoteClient> client) : client_(std::move(client)) {}

    std::vector<ListedDevice> devices(SearchKind kind, uint8_t family) override {
        std::vector<ListedDevice> listed;
        for (const DeviceInfo &device : Present()) {
            if (kind == SearchKind::Alarm && !device.alarm) continue;
            if (kind == SearchKind::Family && device.rom[0] != family) continue;
            listed.push_back({device.rom, FamilyRecordOf(device)});
        }
        return listed;
    }

    Rom select(const std::string &pattern) override {
        std::vector<Rom> numbers;
        for (const DeviceInfo &device : Present()) numbers.push_back(device.rom);
        if (IsFullNumber(pattern)) {
            const std::optional<Rom> rom = RomOfText(pattern);
            if (rom && RomChecks(*rom) && std::find(numbers.begin(), numbers.end(), *rom) != numbers.end())
                return *rom;
        } else if (const std::optional<Rom> rom = MatchRom(pattern, numbers)) {
            return *rom;
        }
        throw OperationFailed::Refusal("finding device " + pattern, Cause::NoSuchDevice, {{"pattern", pattern}});
    }

    FamilyRecord family(const Rom &rom) override { return FamilyRecordOf(Info(rom)); }

    std::optional<int> freePages(const Rom &rom) override { return Info(rom).freePages; }

    DirectoryListing list(const Rom &rom, const DevicePath &directory) override {
        const json answer = Ask("ls", {{"device", RomText(rom)}, {"path", directory.text}});
        DirectoryListing listing;
        listing.path = directory.text;
        if (!answer.contains("entries") || !answer["entries"].is_array()) Malformed(client_->root(), "ls");
        for (const json &record : answer["entries"]) {
            std::optional<ravo_gateway::EntryInfo> entry = ravo_gateway::EntryFromJson(record);
            if (!entry) Malformed(client_->root(), "ls");
            ListingEntry listed{FileEntryOf(*entry), JoinPath(directory.text, entry->name), entry->size, entry->counter};
            listing.entries.push_back(listed);
        }
        return listing;
    }

    FileContent read(const Rom &rom, const DevicePath &file) override {
        const json answer = Ask("read", {{"device", RomText(rom)}, {"path", file.text}});
        std::optional<ravo_gateway::Bytes> bytes;
        if (answer.contains("data") && answer["data"].is_string()) bytes = ravo_gateway::Base64Decode(answer["data"]);
        if (!bytes) Malformed(client_->root(), "read");
        FileContent content;
        content.bytes = std::move(*bytes);
        if (answer.contains("counter") && answer["counter"].is_number_unsigned())
            content.counter = answer["counter"].get<uint32_t>();
        return content;
    }

    void write(const Rom &rom, const DevicePath &file, const std::vector<uint8_t> &data, WriteMode mode) override {
        Ask("write", {{"device", RomText(rom)},
                      {"path", file.text},
                      {"data", ravo_gateway::Base64Encode(data)},
                      {"replace", mode == WriteMode::Replace}});
    }

    void append(const Rom &rom, const DevicePath &file, const std::vector<uint8_t> &data) override {
        Ask("append", {{"device", RomText(rom)}, {"path", file.text}, {"data", ravo_gateway::Base64Encode(data)}});
    }

    void remove(const Rom &rom, const DevicePath &file) override {
        Ask("remove", {{"device", RomText(rom)}, {"path", file.text}});
    }

    void makeDirectory(const Rom &rom, const DevicePath &directory) override {
        Ask("mkdir", {{"device", RomText(rom)}, {"path", directory.text}});
    }

    void removeDirectory(const Rom &rom, const DevicePath &directory) override {
        Ask("rmdir", {{"device", RomText(rom)}, {"path", directory.text}});
    }

    std::vector<PageImage> pages(const Rom &rom, const FamilyRecord &, int first, int last, bool status) override {
        const json answer =
            Ask("dump", {{"device", RomText(rom)}, {"first", first}, {"count", last - first + 1}, {"status", status}});
        if (!answer.contains("pages") || !answer["pages"].is_array()) Malformed(client_->root(), "dump");
        std::vector<PageImage> pages;
        for (const json &record : answer["pages"]) {
            std::optional<ravo_gateway::PageImage> page = ravo_gateway::PageFromJson(record);
            if (!page) Malformed(client_->root(), "dump");
            pages.push_back({page->page, page->bytes, page->counter.value_or(-1), page->redirectedTo.value_or(-1)});
        }
        return pages;
    }

  private:
    // The answer's fields; a failure as the client's OperationFailed.
    json Ask(const std::string &operation, json fields) {
        ravo_gateway::BusResult<json> answer = client_->Ask(operation, std::move(fields));
        if (answer) return answer.value();
        const ravo_gateway::GatewayError &error = answer.error();
        const std::string what =
            error.what.empty() ? "the request " + operation + " to the gateway " + client_->root() : error.what;
        throw OperationFailed::Reported(what, error.code, ravo_gateway::ToClient(error.category), error.text);
    }

    // The gateway's devices, asked once a run, in the order of the bus's search.
    const std::vector<DeviceInfo> &Present() {
        if (present_) return *present_;
        const json answer = Ask("list", json::object());
        if (!answer.contains("devices") || !answer["devices"].is_array()) Malformed(client_->root(), "list");
        present_.emplace();
        for (const json &record : answer["devices"]) {
            std::optional<DeviceInfo> device = ravo_gateway::DeviceFromJson(record);
            if (!device) Malformed(client_->root(), "list");
            present_->push_back(*device);
        }
        return *present_;
    }

    // The device's record read now, asked once a run.
    const DeviceInfo &Info(const Rom &rom) {
        auto found = info_.find(rom);
        if (found != info_.end()) return found->second;
        std::optional<DeviceInfo> device = ravo_gateway::DeviceFromJson(Ask("info", {{"device", RomText(rom)}}));
        if (!device) Malformed(client_->root(), "info");
        return info_.emplace(rom, *device).first->second;
    }

    std::unique_ptr<ravo_gateway::RemoteClient> client_;
    std::optional<std::vector<DeviceInfo>> present_;
    std::map<Rom, DeviceInfo> info_;
};

}  // namespace

std::unique_ptr<BusAccess> ConnectRemoteBus(const GlobalOptions &options) {
    auto settings = ravo_gateway::ParseRemoteUrl(options.remote);
    if (!settings) throw UsageError(settings.error().text);
    ravo_gateway::RemoteSettings remote = settings.value();
    if (!options.remoteTlsCa.empty() && !remote.broker.url.tls)
        throw UsageError("--remote-tls-ca needs an mqtts:// URL");
    remote.broker.tlsCaFile = options.remoteTlsCa;
    remote.broker.username = options.remoteUsername;
    if (!options.remotePasswordFile.empty()) {
        auto password = ravo_gateway::ReadPasswordFile(options.remotePasswordFile);
        if (!password) throw std::runtime_error(password.error().text);
        remote.broker.password = password.value();
    }
    auto client = ravo_gateway::RemoteClient::Connect(std::move(remote));
    if (!client) throw std::runtime_error(client.error().text);
    return std::make_unique<RemoteBus>(std::move(client.value()));
}

}  // namespace ravo_tool
