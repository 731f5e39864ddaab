#include "sim/rom_shortcut.h"

#include <algorithm>

#include "sim/rom_device.h"

namespace trelsim {

namespace {

constexpr std::size_t kCommandBits = 8;
constexpr std::size_t kRomBits = 64;

// Bit i of the number in the order the bus carries it (byte 0 first, least
// significant bit first) becomes bit 63 - i of the key.
uint64_t SearchKey(const Rom &rom) {
    uint64_t key = 0;
    for (std::size_t i = 0; i < kRomBits; ++i) key |= ((uint64_t{rom[i / 8]} >> (i % 8)) & 1u) << (kRomBits - 1 - i);
    return key;
}

int KeyBit(uint64_t key, std::size_t bit) { return static_cast<int>((key >> (kRomBits - 1 - bit)) & 1); }

}  // namespace

void RomShortcut::begin(Speed speed) {
    phase_ = Phase::Command;
    speed_ = speed;
    heard_.clear();
    joined_.clear();
}

void RomShortcut::drop() {
    phase_ = Phase::Off;
    heard_.clear();
    joined_.clear();
}

void RomShortcut::replay(Device &device) const {
    for (const uint8_t bit : heard_) device.onSlot(bit, speed_);
}

void RomShortcut::join(Device &device, std::vector<Device *> &joined) {
    replay(device);
    joined_.push_back(&device);
    joined.push_back(&device);
}

void RomShortcut::handBack(const Devices &devices) {
    if (phase_ == Phase::Off) return;
    for (const auto &device : devices)
        if (std::find(joined_.begin(), joined_.end(), device.get()) == joined_.end()) replay(*device);
    drop();
}

int RomShortcut::slot(int hostBit, const Devices &devices, std::vector<Device *> &joined) {
    if (phase_ == Phase::Done) return 1;
    heard_.push_back(static_cast<uint8_t>(hostBit & 1));
    switch (phase_) {
    case Phase::Command: {
        if (heard_.size() < kCommandBits) return 1;
        uint8_t command = 0;
        for (std::size_t i = 0; i < kCommandBits; ++i) command = static_cast<uint8_t>(command | heard_[i] << i);
        if (command == kSearchRomCommand) {
            startSearch(devices);
        } else if (command == kMatchRomCommand) {
            phase_ = Phase::Match;
        } else {
            // Every device carries on by itself from here.
            handBack(devices);
            for (const auto &device : devices) joined.push_back(device.get());
        }
        return 1;  // a device receiving its command leaves the line high
    }
    case Phase::Match:
        if (heard_.size() == kCommandBits + kRomBits) finishMatch(devices, joined);
        return 1;
    case Phase::Search: return searchSlot(hostBit & 1, joined);
    default: return 1;
    }
}

void RomShortcut::startSearch(const Devices &devices) {
    if (!orderKnown_) {
        ordered_.clear();
        for (const auto &device : devices) ordered_.emplace_back(SearchKey(device->rom()), device.get());
        std::sort(ordered_.begin(), ordered_.end());
        orderKnown_ = true;
    }
    phase_ = Phase::Search;
    low_ = 0;
    high_ = ordered_.size();
    bit_ = 0;
    step_ = 0;
}

// Candidates share the bits before bit_, so those with a 0 there come first
// in the order: the first one tells whether any answers 0, the last whether
// any answers 1.
int RomShortcut::searchSlot(int hostBit, std::vector<Device *> &joined) {
    const bool any = low_ < high_;
    switch (step_) {
    case 0: step_ = 1; return any ? KeyBit(ordered_[low_].first, bit_) : 1;
    case 1: step_ = 2; return any ? 1 - KeyBit(ordered_[high_ - 1].first, bit_) : 1;
    default: break;
    }
    step_ = 0;
    const auto first = ordered_.begin() + static_cast<std::ptrdiff_t>(low_);
    const auto last = ordered_.begin() + static_cast<std::ptrdiff_t>(high_);
    const std::size_t bit = bit_;
    const auto ones = std::partition_point(first, last, [bit](const auto &entry) { return KeyBit(entry.first, bit) == 0; });
    const std::size_t split = static_cast<std::size_t>(ones - ordered_.begin());
    if (hostBit) {
        low_ = split;
    } else {
        high_ = split;
    }
    if (++bit_ == kRomBits) {
        // The devices left have matched every bit: selected, as the search leaves them.
        for (std::size_t i = low_; i < high_; ++i) join(*ordered_[i].second, joined);
        phase_ = Phase::Done;
    }
    return 1;  // the direction slot is the host's alone
}

void RomShortcut::finishMatch(const Devices &devices, std::vector<Device *> &joined) {
    Rom rom{};
    for (std::size_t i = 0; i < kRomBits; ++i)
        rom[i / 8] = static_cast<uint8_t>(rom[i / 8] | heard_[kCommandBits + i] << (i % 8));
    for (const auto &device : devices)
        if (device->rom() == rom) join(*device, joined);
    phase_ = Phase::Done;
}

}  // namespace trelsim
