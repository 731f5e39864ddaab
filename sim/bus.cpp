/*
 * Passes each bus event to the devices in the order they were attached and merges their answers
 * into one presence flag or line level. Resets and slots also advance the shared clock by their
 * nominal time, while programming pulses and pull-up changes leave it alone.
 */
#include "sim/bus.h"

namespace trelsim {

namespace {
constexpr uint32_t kResetMicroseconds = 480;
}

void Bus::attach(std::unique_ptr<Device> device) {
    device->attachClock(*clock_);
    devices_.push_back(std::move(device));
}

// The devices see each event at its start; the clock then moves past it.
bool Bus::reset() {
    ++events_.resets;
    bool presence = false;
    // onReset() stands left of the || so that every device sees the reset even after one has
    // answered.
    for (auto &device : devices_) presence = device->onReset(speed_) || presence;
    if (presence) ++events_.presences;
    clock_->advance(speed_ == Speed::Overdrive ? kOverdriveResetNs : kNormalResetNs);
    return presence;
}

int Bus::slot(int hostBit) {
    ++events_.slots;
    int level = hostBit & 1;
    for (auto &device : devices_) level &= device->onSlot(hostBit & 1, speed_);
    clock_->advance(speed_ == Speed::Overdrive ? kOverdriveSlotNs : kNormalSlotNs);
    return level;
}

uint8_t Bus::byte(uint8_t value) {
    uint8_t result = 0;
    for (int bit = 0; bit < 8; ++bit) result |= static_cast<uint8_t>(slot((value >> bit) & 1) << bit);
    return result;
}

void Bus::programPulse(uint64_t durationNs) {
    ++events_.programPulses;
    for (auto &device : devices_) device->onProgramPulse(durationNs);
}

void Bus::setStrongPullup(bool on) {
    if (on) ++events_.strongPullups;
    for (auto &device : devices_) device->onStrongPullup(on);
}

void Bus::holdLow(uint32_t microseconds) {
    if (microseconds < kResetMicroseconds) return;
    const Speed held = speed_;
    // The devices must see a normal-speed reset even if the host runs at overdrive, whose speed is
    // put back afterwards.
    speed_ = Speed::Normal;
    reset();
    speed_ = held;
}

}  // namespace trelsim
