// The bus's shortcut through the ROM layer. Right after a reset every device
// waits for the same ROM command; when all of them do, the bus answers the
// slots for all of them at once instead of device by device: the command
// byte, then a search (from the devices' numbers kept in order) or a match,
// until it is known which devices are still in it. Those have the slots so
// far replayed to them and carry on by themselves; the others would be idle
// until the next reset, and are left so; that reset would leave them as they
// are and reaches only the devices handed back (Bus::reset). Any other
// command, and anything that needs the devices as they really are, ends the
// shortcut by replaying its slots to every device. So a search of n devices
// costs the bus a few steps per slot and reset instead of n, and every
// device ends as the slots made it.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sim/bus.h"

namespace trelsim {

class RomShortcut {
  public:
    using Devices = std::vector<std::unique_ptr<Device>>;

    // After a reset at `speed`, when every device waits for a ROM command
    // (Device::awaitsRomCommand): takes over their slots. `devices` is the
    // bus's, here and in the calls below, unchanged until the shortcut ends.
    void begin(Speed speed);
    bool active() const { return phase_ != Phase::Off; }
    // Active, begun at a reset at `speed`.
    bool standsInAt(Speed speed) const { return active() && speed_ == speed; }
    // The devices handed back so far, each once: they carry on by themselves
    // and heard the slots since the reset; the others heard none of them.
    const std::vector<Device *> &joined() const { return joined_; }

    // One slot with the host's bit while active: the level the devices it
    // stands in for leave on the line. Devices that carry on by themselves
    // from now on, this slot heard, are appended to `joined`.
    int slot(int hostBit, const Devices &devices, std::vector<Device *> &joined);

    // Replays the slots so far to every device that has not had them, and
    // ends the shortcut.
    void handBack(const Devices &devices);
    // Ends the shortcut without a replay: a reset has made that unneeded.
    void drop();
    // The set of devices changed: the numbers are put in order again.
    void devicesChanged() { orderKnown_ = false; }

  private:
    enum class Phase { Off, Command, Search, Match, Done };

    void replay(Device &device) const;
    void startSearch(const Devices &devices);
    int searchSlot(int hostBit, std::vector<Device *> &joined);
    void join(Device &device, std::vector<Device *> &joined);
    // The devices whose numbers the 64 bits after the command give.
    void finishMatch(const Devices &devices, std::vector<Device *> &joined);

    Phase phase_ = Phase::Off;
    Speed speed_ = Speed::Normal;
    std::vector<uint8_t> heard_;      // the host's bits since the reset
    std::vector<Device *> joined_;    // devices that have had them
    // The numbers, each as a key whose integer order is the order of bits
    // in which a search meets them (bit 0 of byte 0 first).
    std::vector<std::pair<uint64_t, Device *>> ordered_;
    bool orderKnown_ = false;
    std::size_t low_ = 0, high_ = 0;  // the search's candidates, a range of ordered_
    std::size_t bit_ = 0;             // the number's bit the search is at
    int step_ = 0;                    // 0 bit, 1 complement, 2 direction
};

}  // namespace trelsim
