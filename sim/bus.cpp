#include "sim/bus.h"

#include <algorithm>

#include "sim/rom_shortcut.h"

namespace trelsim {

namespace {
constexpr uint32_t kResetMicroseconds = 480;
}

Bus::Bus() : shortcut_(std::make_unique<RomShortcut>()) {}
Bus::~Bus() = default;
Bus::Bus(Bus &&) noexcept = default;
Bus &Bus::operator=(Bus &&) noexcept = default;

void Bus::attach(std::unique_ptr<Device> device) {
    wakeAll();
    device->attachClock(*clock_);
    devices_.push_back(std::move(device));
    shortcut_->devicesChanged();
}

std::unique_ptr<Device> Bus::detach(const Rom &rom) {
    for (auto it = devices_.begin(); it != devices_.end(); ++it) {
        if ((*it)->rom() != rom) continue;
        wakeAll();
        std::unique_ptr<Device> device = std::move(*it);
        devices_.erase(it);
        shortcut_->devicesChanged();
        return device;
    }
    return nullptr;
}

std::vector<std::unique_ptr<Device>> &Bus::devices() {
    wakeAll();
    // The reference handed out may change the set itself.
    shortcut_->devicesChanged();
    return devices_;
}

void Bus::wakeAll() {
    shortcut_->handBack(devices_);
    listenersKnown_ = false;
    alarm_.reset();
}

void Bus::setSpeed(Speed speed) {
    if (speed != speed_) wakeAll();
    speed_ = speed;
}

void Bus::findListeners() {
    listeners_.clear();
    for (auto &device : devices_) listeners_.push_back(device.get());
    listenersKnown_ = true;
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [](const Device *device) { return device->idleUntilReset(); }),
                     listeners_.end());
}

void Bus::addListeners(const std::vector<Device *> &devices) {
    for (Device *device : devices)
        if (!device->idleUntilReset()) listeners_.push_back(device);
}

void Bus::resetDevice(Device &device, bool &presence, bool &allAwait) {
    presence = device.onReset(speed_) || presence;
    allAwait = allAwait && device.awaitsRomCommand(speed_);
}

// The devices see each event at its start; the clock then moves past it.
bool Bus::reset() {
    ++events_.resets;
    bool presence = false;
    bool allAwait = !devices_.empty();
    if (shortcut_->standsInAt(speed_)) {
        // The devices the shortcut stood in for have heard nothing since the
        // reset it began at, and another leaves them as they are, answering
        // with presence: only those it handed back need this one.
        presence = shortcut_->joined().size() < devices_.size();
        for (Device *device : shortcut_->joined()) resetDevice(*device, presence, allAwait);
    } else {
        for (auto &device : devices_) resetDevice(*device, presence, allAwait);
    }
    // A reset starts every device afresh: what the shortcut stood in for
    // needs no replay.
    shortcut_->drop();
    if (allAwait) {
        shortcut_->begin(speed_);
        listeners_.clear();
        listenersKnown_ = true;
    } else {
        findListeners();
    }
    if (presence) ++events_.presences;
    clock_->advance(speed_ == Speed::Overdrive ? kOverdriveResetNs : kNormalResetNs);
    return presence;
}

bool Bus::anyInAlarm() const {
    if (!alarm_)
        alarm_ = std::any_of(devices_.begin(), devices_.end(), [](const auto &device) { return device->inAlarm(); });
    return *alarm_;
}

int Bus::slot(int hostBit) {
    ++events_.slots;
    if (!listenersKnown_) findListeners();
    int level = hostBit & 1;
    // One pass: a device is asked whether it is now idle while it is at hand.
    std::size_t kept = 0;
    for (Device *device : listeners_) {
        level &= device->onSlot(hostBit & 1, speed_);
        if (!device->idleUntilReset()) listeners_[kept++] = device;
    }
    listeners_.resize(kept);
    if (shortcut_->active()) {
        joined_.clear();
        level &= shortcut_->slot(hostBit & 1, devices_, joined_);
        addListeners(joined_);
    }
    clock_->advance(speed_ == Speed::Overdrive ? kOverdriveSlotNs : kNormalSlotNs);
    return level;
}

uint8_t Bus::byte(uint8_t value) {
    uint8_t result = 0;
    for (int bit = 0; bit < 8; ++bit) result |= static_cast<uint8_t>(slot((value >> bit) & 1) << bit);
    return result;
}

// Devices the shortcut stands in for are in no memory layer and run no copy:
// pulses and the pull-up reach them as they are.
void Bus::programPulse(uint64_t durationNs) {
    ++events_.programPulses;
    for (auto &device : devices_) device->onProgramPulse(durationNs);
}

void Bus::setStrongPullup(bool on) {
    if (on) ++events_.strongPullups;
    for (auto &device : devices_) device->onStrongPullup(on);
}

// A reset at normal speed whatever the speed set; the set speed holds again
// for the slots after it.
void Bus::holdLow(uint32_t microseconds) {
    if (microseconds < kResetMicroseconds) return;
    const Speed held = speed_;
    setSpeed(Speed::Normal);
    reset();
    setSpeed(held);
}

}  // namespace trelsim
