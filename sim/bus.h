// The virtual Trel bus at the level of time slots: the shared line, the
// devices hanging on it, and the events that the host (through an adapter
// model or a test driver) puts on it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/bus_clock.h"

namespace trelsim {

class RomShortcut;

using Rom = std::array<uint8_t, 8>;

enum class Speed { Normal, Overdrive };

// One device on the bus. Its ROM layer (reset, ROM commands, search,
// selection, overdrive) and its memory functions are state machines driven
// by the bus events below.
class Device {
  public:
    virtual ~Device() = default;

    virtual const Rom &rom() const = 0;

    // The clock of the bus the device hangs on; Bus::attach hands it over.
    virtual void attachClock(const BusClock &clock) { (void)clock; }

    // A reset pulse at the given bus speed. True when the device answers with
    // a presence pulse.
    virtual bool onReset(Speed speed) = 0;

    // One time slot at the given speed: hostBit 1 is a write-1 or read slot,
    // 0 a write-0 slot. Returns the level the device leaves on the line for
    // this slot: 0 when it holds the line low, else 1.
    virtual int onSlot(int hostBit, Speed speed) = 0;

    // The programming voltage was applied for durationNs; whether that
    // programs anything is the device's to decide.
    virtual void onProgramPulse(uint64_t durationNs) = 0;

    // The strong pull-up was switched on or off.
    virtual void onStrongPullup(bool on) = 0;

    // True while the device takes part in a conditional search.
    virtual bool inAlarm() const = 0;

    // True when every slot until the next reset would leave the line high
    // and change nothing in the device: the bus then spares it those slots.
    virtual bool idleUntilReset() const { return false; }

    // True when the device, just reset at `busSpeed`, waits for a ROM command
    // of RomDevice's ROM layer with nothing else going on: the bus may then
    // answer that layer for it (sim/rom_shortcut.h). Until its next slot such
    // a device stays so whatever the strong pull-up and programming pulses
    // do, and another reset at `busSpeed` leaves it so and is answered with
    // a presence pulse: the bus then spares it that reset.
    virtual bool awaitsRomCommand(Speed busSpeed) const {
        (void)busSpeed;
        return false;
    }
};

// Counts of what happened on the bus.
struct BusEvents {
    uint64_t resets = 0;
    uint64_t presences = 0;
    uint64_t slots = 0;
    uint64_t programPulses = 0;
    uint64_t strongPullups = 0;  // times the strong pull-up was switched on
};

// Nominal line times that a slot or reset adds to the bus clock.
constexpr uint64_t kNormalSlotNs = 70000;
constexpr uint64_t kOverdriveSlotNs = 10000;
constexpr uint64_t kNormalResetNs = 960000;
constexpr uint64_t kOverdriveResetNs = 96000;
// How long a driver of the tests holds the programming voltage for a pulse.
constexpr uint64_t kProgramPulseNs = 1000000;

// Slots reach only the devices that still listen: a device idle until the
// next reset (one that left a search or was not matched) is spared them, and
// while every device waits for its ROM command the bus answers for all of
// them at once (sim/rom_shortcut.h); the next reset then reaches only the
// devices that heard slots since. So a search costs the bus about what its
// remaining candidates cost, not the whole bus, whatever drives the slots.
class Bus {
  public:
    Bus();
    ~Bus();
    Bus(Bus &&) noexcept;
    Bus &operator=(Bus &&) noexcept;

    void attach(std::unique_ptr<Device> device);
    // Takes the device off the bus at once, wherever a transfer stands; null
    // when no device has the number.
    std::unique_ptr<Device> detach(const Rom &rom);
    // A caller that changes the devices or their state through this reference
    // does so before the next bus event; every device hears that event again.
    std::vector<std::unique_ptr<Device>> &devices();
    const std::vector<std::unique_ptr<Device>> &devices() const { return devices_; }
    // Brings every device up to date and lets it hear the next slot again;
    // called before its state is changed from outside the bus (alarm, faults).
    void wakeAll();

    // A reset pulse at the current speed; true when some device answered.
    bool reset();
    // True when some device takes part in a conditional search. A question
    // about the devices, not a change: it leaves every shortcut in place.
    bool anyInAlarm() const;

    // One time slot; the level read is the wired-AND of the host bit and
    // every device's answer.
    int slot(int hostBit);

    // Eight slots, least significant bit first; returns the byte read.
    uint8_t byte(uint8_t value);

    void setSpeed(Speed speed);
    Speed speed() const { return speed_; }

    void programPulse(uint64_t durationNs = kProgramPulseNs);
    void setStrongPullup(bool on);

    // The line held low for the given time; 480 us or more resets every device.
    void holdLow(uint32_t microseconds);

    const BusEvents &events() const { return events_; }

    BusClock &clock() { return *clock_; }

  private:
    // Held apart so that a moved bus leaves its devices' clock in place.
    std::unique_ptr<BusClock> clock_ = std::make_unique<BusClock>();
    void findListeners();
    void addListeners(const std::vector<Device *> &devices);
    // Resets one device: `presence` becomes true when it answers with one,
    // `allAwait` false unless it then awaits its ROM command.
    void resetDevice(Device &device, bool &presence, bool &allAwait);

    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<Device *> listeners_;  // the devices slots still reach
    bool listenersKnown_ = false;      // false: every device listens
    std::unique_ptr<RomShortcut> shortcut_;
    std::vector<Device *> joined_;     // devices the shortcut has just handed back
    // Whether some device is in alarm, known until something from outside
    // may change the devices (wakeAll).
    mutable std::optional<bool> alarm_;
    Speed speed_ = Speed::Normal;
    BusEvents events_;
};

}  // namespace trelsim
