/*
 * Keeps the known devices sorted by registration number, each described when it is added. Devices
 * enter through search(), which compares the whole bus with the list, or through find(), which
 * selects a single number. They leave through drop(), which reports them to onDrop_. lastSearch_
 * and unanswered_ hold the times that keep devices() and find() from asking the bus too often.
 */
#include "device_roster.h"

#include <algorithm>

#include "mount_log.h"
#include "ravo_client/errors.h"
#include "ravo_client/pages.h"
#include "ravo_client/vocabulary.h"

namespace ravo_mount {

using namespace ravo_client;

DeviceRoster::DeviceRoster(Session &session, Clock::duration rescanInterval, bool canProgram,
                           std::function<void(const Rom &)> onDrop)
    : session_(session), rescanInterval_(rescanInterval), canProgram_(canProgram), onDrop_(std::move(onDrop)) {}

const std::vector<DeviceRecord> &DeviceRoster::devices() {
    if (due(lastSearch_)) search();
    return devices_;
}

std::optional<DeviceRecord> DeviceRoster::find(const std::string &romText) {
    auto named = [&romText](const DeviceRecord &device) { return RomText(device.rom) == romText; };
    auto found = std::find_if(devices_.begin(), devices_.end(), named);
    if (found != devices_.end()) return *found;
    // Other names end here without bus traffic, and RomOfText() is dereferenced only for text that
    // passed this test.
    if (!IsRomText(romText)) return std::nullopt;
    const Rom rom = *RomOfText(romText);
    auto asked = unanswered_.find(rom);
    if (asked != unanswered_.end() && !due(asked->second)) return std::nullopt;
    try {
        session_.select(romText);
    } catch (const OperationFailed &failure) {
        if (failure.category() != Category::NoDevice) LogMessage(FailureText(failure));
        // Noted after any failure, not just for an absent device, so repeated lookups do not each
        // ask the bus.
        unanswered_[rom] = Clock::now();
        return std::nullopt;
    }
    unanswered_.erase(rom);
    const DeviceRecord device = describe(rom);
    add(device);
    return device;
}

bool DeviceRoster::stillPresent(const Rom &rom) {
    session_.makeCurrent(rom);
    if (session_.currentAnswers()) return true;
    drop(rom);
    return false;
}

void DeviceRoster::search() {
    // Set before the search, so that after a failed one devices() also waits a full interval.
    lastSearch_ = Clock::now();
    std::vector<Rom> found;
    try {
        found = session_.search(SearchKind::All);
    } catch (const OperationFailed &failure) {
        // The devices stay as they were last seen; the next search may do better.
        LogMessage(FailureText(failure));
        return;
    }
    // Collected first, because drop() erases from devices_ and would invalidate the loop over it.
    std::vector<Rom> gone;
    for (const DeviceRecord &device : devices_) {
        if (std::find(found.begin(), found.end(), device.rom) == found.end()) gone.push_back(device.rom);
    }
    for (const Rom &rom : gone) drop(rom);
    for (const Rom &rom : found) {
        auto known = [&rom](const DeviceRecord &device) { return device.rom == rom; };
        if (std::none_of(devices_.begin(), devices_.end(), known)) add(describe(rom));
    }
}

DeviceRecord DeviceRoster::describe(const Rom &rom) {
    session_.makeCurrent(rom);
    const FamilyRecord family = DescribeCurrent(session_);
    DeviceRecord device;
    device.rom = rom;
    device.knownFamily = family.known;
    device.familySpec = family.familySpec;
    device.properties = family.properties;
    const int memoryType = device.properties.memoryType;
    device.holdsFiles = device.knownFamily && HoldsFileStructure(memoryType);
    // EPROM also needs a port that can program it; other changeable memory does not.
    device.writable = device.holdsFiles && CanChangeFiles(memoryType) && (!IsEpromMemory(memoryType) || canProgram_);
    return device;
}

void DeviceRoster::add(const DeviceRecord &device) {
    devices_.push_back(device);
    std::sort(devices_.begin(), devices_.end(),
              [](const DeviceRecord &a, const DeviceRecord &b) { return a.rom < b.rom; });
}

// rom must not refer into devices_: the erase moves or destroys records before onDrop_ reads it.
void DeviceRoster::drop(const Rom &rom) {
    devices_.erase(std::remove_if(devices_.begin(), devices_.end(),
                                  [&rom](const DeviceRecord &device) { return device.rom == rom; }),
                   devices_.end());
    onDrop_(rom);
}

bool DeviceRoster::due(const std::optional<Clock::time_point> &last) const {
    // With no earlier time it is due at once.
    return !last || Clock::now() - *last >= rescanInterval_;
}

}  // namespace ravo_mount
