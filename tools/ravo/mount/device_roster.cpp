/*
 * Keeps a sorted list of device records in step with what the bus answers. The two lookups go
 * through searchDue(), which reads the time search() stamps; search() called directly runs at
 * once. A number new to the list is described once and keeps that record until it is dropped, so a
 * later search doesn't read its family data again. Devices leave through drop(), which tells the
 * owner after the record is gone.
 */
#include "device_roster.h"

#include <algorithm>
#include <cctype>

#include "errors.h"
#include "mount_log.h"
#include "client.h"

namespace ravo_tool {

namespace {

constexpr std::size_t kRomTextLength = 16;

}  // namespace

bool IsRomText(const std::string &text) {
    if (text.size() != kRomTextLength) return false;
    for (char c : text) {
        // Refusing lower case leaves one spelling for each device, and the digit check means
        // std::stoi below cannot throw.
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::islower(static_cast<unsigned char>(c))) return false;
    }
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
    return RavoCRC(7, bytes, 0, 0) == bytes[7];
}

DeviceRoster::DeviceRoster(Session &session, Clock::duration rescanInterval, bool canProgram,
                           std::function<void(const Rom &)> onDrop)
    : session_(session), rescanInterval_(rescanInterval), canProgram_(canProgram), onDrop_(std::move(onDrop)) {}

const std::vector<DeviceRecord> &DeviceRoster::devices() {
    if (searchDue()) search();
    return devices_;
}

std::optional<DeviceRecord> DeviceRoster::find(const std::string &romText) {
    auto named = [&romText](const DeviceRecord &device) { return RomText(device.rom) == romText; };
    auto found = std::find_if(devices_.begin(), devices_.end(), named);
    // Malformed text never costs a bus search, and an absent number is looked for again only once
    // the interval has passed.
    if (found == devices_.end() && IsRomText(romText) && searchDue()) {
        search();
        found = std::find_if(devices_.begin(), devices_.end(), named);
    }
    if (found == devices_.end()) return std::nullopt;
    return *found;
}

bool DeviceRoster::stillPresent(const Rom &rom) {
    session_.makeCurrent(rom);
    if (RavoStrongAccess(session_.handle(), session_.state()) == 1) return true;
    drop(rom);
    return false;
}

void DeviceRoster::search() {
    // Stamped before the search, so a failed one also waits out the full interval before the next.
    lastSearch_ = Clock::now();
    std::vector<Rom> found;
    try {
        found = session_.search(SearchKind::All);
    } catch (const OperationFailed &failure) {
        // The devices stay as they were last seen; the next search may do better.
        LogMessage(std::string(failure.what()) + " failed: " + ResultTextOf(failure.code()));
        return;
    }
    // Collected first because drop() erases from devices_, which would invalidate the iterators of
    // this loop.
    std::vector<Rom> gone;
    for (const DeviceRecord &device : devices_) {
        if (std::find(found.begin(), found.end(), device.rom) == found.end()) gone.push_back(device.rom);
    }
    for (const Rom &rom : gone) drop(rom);
    for (const Rom &rom : found) {
        auto known = [&rom](const DeviceRecord &device) { return device.rom == rom; };
        if (std::none_of(devices_.begin(), devices_.end(), known)) devices_.push_back(describe(rom));
    }
    std::sort(devices_.begin(), devices_.end(),
              [](const DeviceRecord &a, const DeviceRecord &b) { return a.rom < b.rom; });
}

DeviceRecord DeviceRoster::describe(const Rom &rom) {
    DeviceRecord device;
    device.rom = rom;
    session_.makeCurrent(rom);
    // The properties are asked for only when the family lookup succeeds; otherwise memoryType
    // stays 0. A device of unknown family is still listed, but not writable.
    device.knownFamily = RavoGetFamilySpec(session_.handle(), session_.state(), &device.familySpec) == 1 &&
                         GetFamilySpec(session_.handle(), session_.state(), &device.properties) == 1;
    device.familySpec.description[sizeof device.familySpec.description - 1] = '\0';
    int memoryType = device.properties.memoryType;
    device.writable = device.knownFamily && memoryType != 0 && (!IsEpromMemory(memoryType) || canProgram_);
    return device;
}

// The number passed in must not be a reference into devices_: erasing shifts the records, and it
// is read again for the callback.
void DeviceRoster::drop(const Rom &rom) {
    devices_.erase(std::remove_if(devices_.begin(), devices_.end(),
                                  [&rom](const DeviceRecord &device) { return device.rom == rom; }),
                   devices_.end());
    onDrop_(rom);
}

bool DeviceRoster::searchDue() const {
    // Before the first search there is no time stamp, which counts as due.
    return !lastSearch_ || Clock::now() - *lastSearch_ >= rescanInterval_;
}

}  // namespace ravo_tool
