/*
 * Plays a bus with file-holding devices in memory, so that gateway code can be tested without
 * hardware. Devices sit in a map keyed by ROM, and attaching, detaching or alarming one queues an
 * event that Watch later hands over. A typical file operation counts itself as running, waits the
 * set delay, takes lock_, finds a formatted device through Files, checks the path in upper case
 * and only then changes the maps, the free page count and changes_. Refusals come back as
 * GatewayError values.
 */
#include "fake_bus.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <thread>

#include "tests/common/check_codes.h"

namespace gatewaytest {

using namespace ravo_gateway;

namespace {

// The patterns accept upper case only, so callers match the result of Upper. "/A/B.1" is a file
// path and "/A" a directory path; the root "/" matches none of them, which is why List tests for
// it separately.
const std::regex kFilePath("^(/[A-Z0-9]{1,4})*/[A-Z0-9]{1,4}\\.[0-9]{1,3}$");
const std::regex kDirectoryPath("^(/[A-Z0-9]{1,4})+$");
const std::regex kFileName("^[A-Z0-9]{1,4}\\.[0-9]{1,3}$");

std::string Upper(std::string text) {
    // toupper is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "/A/B.1" gives "/A" and "/B.1" gives "/", since cutting at slash 0 would leave an empty string.
// Text without a slash comes back whole, because rfind then yields npos.
std::string Parent(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

GatewayError Error(ErrorCategory category, const std::string &text) { return Refusal(category, text); }

// Pages a file of this many bytes takes: 28 data bytes a page, at least one.
int PagesFor(size_t size) { return std::max<int>(1, static_cast<int>((size + 27) / 28)); }

}  // namespace

// Builds a ROM whose last byte is the CRC-8 of the seven before it. The serial goes in low byte
// first and only its low 48 bits are used: 0x0102 becomes 02 01 00 00 00 00. One page counts as
// used, matching what UpdateFreePages computes for a device without files.
DeviceInfo FakeDevice(uint8_t family, uint64_t serial, int pages, const std::string &description) {
    DeviceInfo device;
    std::vector<uint8_t> first{family};
    for (int i = 0; i < 6; ++i) first.push_back(static_cast<uint8_t>(serial >> (8 * i)));
    for (size_t i = 0; i < 7; ++i) device.rom[i] = first[i];
    device.rom[7] = testcommon::Crc8(first);
    device.description = description;
    device.memoryType = 1;
    device.pages = pages;
    device.freePages = pages - 1;
    return device;
}

// Counts the calls in progress for the length of a scope and records the highest number seen.
// Methods create it before they take lock_, so calls waiting for the lock count as overlapping and
// the delay does not hold the lock.
class FakeBus::Running {
  public:
    explicit Running(FakeBus &bus) : bus_(bus) {
        int now = ++bus_.running_;
        int most = bus_.mostAtOnce_;
        // A failed exchange reloads most, so the loop ends either when now is stored or when
        // another thread has recorded a number at least as high. With 2 recorded and now at 3, it
        // retries until 3 or more stands there.
        while (now > most && !bus_.mostAtOnce_.compare_exchange_weak(most, now)) {
        }
        std::this_thread::sleep_for(bus_.delay_.load());
    }
    ~Running() { --bus_.running_; }

  private:
    FakeBus &bus_;
};

void FakeBus::Attach(const DeviceInfo &device, bool formatted) {
    std::lock_guard<std::mutex> hold(lock_);
    Device entry;
    entry.info = device;
    entry.formatted = formatted;
    // The free page count is unknown without a file structure; Format fills it in.
    if (!formatted) entry.info.freePages.reset();
    entry.memory.resize(static_cast<size_t>(device.pages) * 32);
    // Each byte holds the low 8 bits of its address, so page 1 starts with 0x20 and page 8 repeats
    // page 0.
    for (size_t i = 0; i < entry.memory.size(); ++i) entry.memory[i] = static_cast<uint8_t>(i);
    devices_[device.rom] = entry;
    unreported_.push_back({PresenceEvent::Kind::Arrived, entry.info});
}

void FakeBus::Detach(const Rom &rom) {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = devices_.find(rom);
    if (found == devices_.end()) return;
    // The event copies the info, so it has to be queued before the erase destroys it. An unknown
    // ROM queues nothing.
    unreported_.push_back({PresenceEvent::Kind::Left, found->second.info});
    devices_.erase(found);
}

void FakeBus::SetAlarm(const Rom &rom, bool alarm) {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = devices_.find(rom);
    if (found == devices_.end()) return;
    found->second.info.alarm = alarm;
    // The old state is not compared: setting the same alarm twice queues two events.
    unreported_.push_back({alarm ? PresenceEvent::Kind::Alarm : PresenceEvent::Kind::AlarmCleared, found->second.info});
}

void FakeBus::FailPort(std::optional<GatewayError> error) {
    std::lock_guard<std::mutex> hold(lock_);
    portError_ = std::move(error);
}

// Sets up a file directly, without the path, existence and space checks of Write and without
// counting a change. The path is stored as given, so it must be upper case for Read to find it. An
// unknown ROM makes at() throw std::out_of_range.
void FakeBus::PutFile(const Rom &rom, const std::string &path, const Bytes &data) {
    std::lock_guard<std::mutex> hold(lock_);
    Device &device = devices_.at(rom);
    device.files[path] = data;
    UpdateFreePages(device);
}

std::optional<Bytes> FakeBus::File(const Rom &rom, const std::string &path) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto device = devices_.find(rom);
    if (device == devices_.end()) return std::nullopt;
    auto file = device->second.files.find(path);
    if (file == device->second.files.end()) return std::nullopt;
    return file->second;
}

size_t FakeBus::unreported() const {
    std::lock_guard<std::mutex> hold(lock_);
    return unreported_.size();
}

BusStatus FakeBus::Open() {
    std::lock_guard<std::mutex> hold(lock_);
    // Failed attempts count too, so a test can observe retries while the port error is set.
    ++opens_;
    if (portError_) return *portError_;
    open_ = true;
    reportAll_ = true;
    return Done{};
}

void FakeBus::Close() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = false;
}

// A port error returns before the queue is cleared, so waiting events survive until a later
// successful call.
BusResult<std::vector<PresenceEvent>> FakeBus::Watch() {
    Running running(*this);
    std::lock_guard<std::mutex> hold(lock_);
    if (portError_) return *portError_;
    std::vector<PresenceEvent> events;
    // The first watch after Open lists what is attached now and discards the queue, which that
    // list replaces. If A and B arrive and A leaves before it, the result is just Present for B.
    if (reportAll_) {
        for (const auto &[rom, device] : devices_) events.push_back({PresenceEvent::Kind::Present, device.info});
        reportAll_ = false;
    } else {
        events = unreported_;
    }
    unreported_.clear();
    return events;
}

// The caller must hold lock_, and may use the returned pointer only while holding it, since Detach
// erases the entry. Locking here would deadlock, as std::mutex is not recursive.
BusResult<FakeBus::Device *> FakeBus::Files(const Rom &rom) {
    auto found = devices_.find(rom);
    if (found == devices_.end()) return Error(ErrorCategory::DeviceLeft, "the device left the bus");
    if (!found->second.formatted)
        return Error(ErrorCategory::NotFormatted, "the device holds no file structure (format it first)");
    return &found->second;
}

// The caller must hold lock_. One page is always used, plus one per directory and PagesFor each
// file: 64 pages with one directory and a 29-byte file leave 64 - 1 - 1 - 2 = 60.
void FakeBus::UpdateFreePages(Device &device) {
    int used = 1 + static_cast<int>(device.directories.size());
    for (const auto &[path, data] : device.files) used += PagesFor(data.size());
    device.info.freePages = device.info.pages - used;
}

BusResult<DeviceInfo> FakeBus::Info(const Rom &rom) {
    Running running(*this);
    std::lock_guard<std::mutex> hold(lock_);
    auto found = devices_.find(rom);
    // Does not go through Files, so an unformatted device also gives its info.
    if (found == devices_.end()) return Error(ErrorCategory::DeviceLeft, "the device left the bus");
    return found->second.info;
}

BusResult<std::vector<EntryInfo>> FakeBus::List(const Rom &rom, const std::string &directory) {
    Running running(*this);
    std::lock_guard<std::mutex> hold(lock_);
    BusResult<Device *> device = Files(rom);
    if (!device) return device.error();
    const std::string path = Upper(directory);
    if (path != "/" && !std::regex_match(path, kDirectoryPath))
        return Error(ErrorCategory::BadArgument, "not a directory path: " + directory);
    if (path != "/" && device.value()->directories.count(path) == 0)
        return Error(ErrorCategory::NotFound, "no directory " + path);
    std::vector<EntryInfo> entries;
    // Only direct children match: listing "/A" gives "/A/B" but not "/A/B/C". Directories come
    // before files.
    for (const std::string &sub : device.value()->directories)
        if (Parent(sub) == path) entries.push_back({LastName(sub), "directory", 127, 0, 1, 0, std::nullopt, std::nullopt});
    for (const auto &[file, data] : device.value()->files)
        if (Parent(file) == path) {
            const std::string name = LastName(file);
            // stoi turns the text after the dot into a number, so "B.001" reports 1. It throws if
            // no digits follow, which the path check in Write rules out but PutFile does not.
            entries.push_back({name, "file", std::stoi(name.substr(name.find('.') + 1)), 0, PagesFor(data.size()), 0,
                               data.size(), std::nullopt});
        }
    return entries;
}

// Searches the parent's listing and takes no lock itself, because List does. A missing parent
// therefore gives List's error, and "/" is not found because its last name is empty.
BusResult<EntryInfo> FakeBus::Stat(const Rom &rom, const std::string &path) {
    BusResult<std::vector<EntryInfo>> entries = List(rom, Parent(Upper(path)));
    if (!entries) return entries.error();
    for (const EntryInfo &entry : entries.value())
        if (entry.name == LastName(Upper(path))) return entry;
    return Error(ErrorCategory::NotFound, "no file or directory " + path);
}

BusResult<FileData> FakeBus::Read(const Rom &rom, const std::string &path) {
    Running running(*this);
    std::lock_guard<std::mutex> hold(lock_);
    BusResult<Device *> device = Files(rom);
    if (!device) return device.error();
    const std::string name = Upper(path);
    if (!std::regex_match(name, kFilePath)) return Error(ErrorCategory::BadArgument, "not a file path: " + path);
    auto found = device.value()->files.find(name);
    if (found == device.value()->files.end()) return Error(ErrorCategory::NotFound, "no file " + name);
    return FileData{found->second, std::nullopt};
}

// Works on unformatted devices too. The bytes are those Attach filled in, as Write and Format
// leave this memory alone. The range is not checked: first and first + count must lie within the
// device's pages.
BusResult<std::vector<PageImage>> FakeBus::Dump(const Rom &rom, int first, int count, bool) {
    Running running(*this);
    std::lock_guard<std::mutex> hold(lock_);
    auto found = devices_.find(rom);
    if (found == devices_.end()) return Error(ErrorCategory::DeviceLeft, "the device left the bus");
    std::vector<PageImage> pages;
    for (int page = first; page < first + count; ++page) {
        auto start = found->second.memory.begin() + page * 32;
        pages.push_back({page, Bytes(start, start + 32), std::nullopt, std::nullopt});
    }
    return pages;
}

BusStatus FakeBus::Write(const Rom &rom, const std::string &path, const Bytes &data, bool replace) {
    Running running(*this);
    std::lock_guard<std::mutex> hold(lock_);
    BusResult<Device *> device = Files(rom);
    if (!device) return device.error();
    Device &files = *device.value();
    const std::string name = Upper(path);
    if (!std::regex_match(name, kFilePath)) return Error(ErrorCategory::BadArgument, "not a file path: " + path);
    if (Parent(name) != "/" && files.directories.count(Parent(name)) == 0)
        return Error(ErrorCategory::NotFound, "no directory " + Parent(name));
    auto old = files.files.find(name);
    if (old != files.files.end() && !replace) return Error(ErrorCategory::Exists, name + " exists");
    // The pages of a replaced file count as available. With 1 page free, replacing 50 bytes (2
    // pages) by 84 bytes (3 pages) passes, as 3 is not above 1 + 2.
    const int oldPages = old == files.files.end() ? 0 : PagesFor(old->second.size());
    if (PagesFor(data.size()) > *files.info.freePages + oldPages)
        return Error(ErrorCategory::NoSpace, "not enough free pages for " + name);
    files.files[name] = data;
    UpdateFreePages(files);
    ++changes_;
    return Done{};
}

// The inner scope releases lock_ before Write takes it again, which would otherwise deadlock.
// Running is left to Write as well, so an append counts as one call and waits the delay once.
BusStatus FakeBus::Append(const Rom &rom, const std::string &path, const Bytes &data) {
    Bytes whole;
    {
        std::lock_guard<std::mutex> hold(lock_);
        BusResult<Device *> device = Files(rom);
        if (!device) return device.error();
        auto found = device.value()->files.find(Upper(path));
        if (found == device.value()->files.end()) return Error(ErrorCategory::NotFound, "no file " + Upper(path));
        whole = found->second;
    }
    whole.insert(whole.end(), data.begin(), data.end());
    return Write(rom, path, whole, true);
}

BusStatus FakeBus::Remove(const Rom &rom, const std::string &path) {
    Running running(*this);
    std::lock_guard<std::mutex> hold(lock_);
    BusResult<Device *> device = Files(rom);
    if (!device) return device.error();
    // The path is not matched against a pattern, so a malformed one is reported as not found.
    if (device.value()->files.erase(Upper(path)) == 0) return Error(ErrorCategory::NotFound, "no file " + Upper(path));
    UpdateFreePages(*device.value());
    ++changes_;
    return Done{};
}

BusStatus FakeBus::MakeDirectory(const Rom &rom, const std::string &path) {
    Running running(*this);
    std::lock_guard<std::mutex> hold(lock_);
    BusResult<Device *> device = Files(rom);
    if (!device) return device.error();
    const std::string name = Upper(path);
    if (!std::regex_match(name, kDirectoryPath))
        return Error(ErrorCategory::BadArgument, "not a directory path: " + path);
    // insert both tests and adds: second is false when the directory was already there, and
    // nothing changes.
    if (!device.value()->directories.insert(name).second) return Error(ErrorCategory::Exists, name + " exists");
    UpdateFreePages(*device.value());
    ++changes_;
    return Done{};
}

BusStatus FakeBus::RemoveDirectory(const Rom &rom, const std::string &path) {
    Running running(*this);
    std::lock_guard<std::mutex> hold(lock_);
    BusResult<Device *> device = Files(rom);
    if (!device) return device.error();
    if (device.value()->directories.erase(Upper(path)) == 0)
        return Error(ErrorCategory::NotFound, "no directory " + Upper(path));
    UpdateFreePages(*device.value());
    ++changes_;
    return Done{};
}

BusStatus FakeBus::Rename(const Rom &rom, const std::string &path, const std::string &newName) {
    Running running(*this);
    std::lock_guard<std::mutex> hold(lock_);
    BusResult<Device *> device = Files(rom);
    if (!device) return device.error();
    auto &files = device.value()->files;
    const std::string from = Upper(path);
    // newName is a bare name and the file stays in its directory: "/A/B.1" with "c.2" becomes
    // "/A/C.2". The root parent turns into an empty string, or "/B.1" would become "//C.2".
    const std::string to = (Parent(from) == "/" ? "" : Parent(from)) + "/" + Upper(newName);
    if (!std::regex_match(Upper(newName), kFileName))
        return Error(ErrorCategory::BadArgument, "not a file name: " + newName);
    auto found = files.find(from);
    if (found == files.end()) return Error(ErrorCategory::NotFound, "no file " + from);
    // Renaming a file to its present name is refused here as well, since the target exists.
    if (files.count(to) != 0) return Error(ErrorCategory::Exists, to + " exists");
    files[to] = found->second;
    files.erase(from);
    // The free page count needs no update, as the same data takes the same pages under the new
    // name.
    ++changes_;
    return Done{};
}

BusStatus FakeBus::Format(const Rom &rom) {
    Running running(*this);
    std::lock_guard<std::mutex> hold(lock_);
    // Looks the device up directly because Files would refuse an unformatted one, which is just
    // what this call must accept.
    auto found = devices_.find(rom);
    if (found == devices_.end()) return Error(ErrorCategory::DeviceLeft, "the device left the bus");
    found->second.formatted = true;
    found->second.files.clear();
    found->second.directories.clear();
    UpdateFreePages(found->second);
    ++changes_;
    return Done{};
}

}  // namespace gatewaytest
