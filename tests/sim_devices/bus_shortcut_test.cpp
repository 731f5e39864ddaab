// The bus's shortcuts (slots spared to idle devices, the ROM layer answered
// for all devices at once) against devices that hear every event: random
// traffic of searches, matches, memory commands, speed changes, pulses and
// devices coming and going reads alike on both, slot by slot, and leaves the
// devices alike.
#include <gtest/gtest.h>

#include <random>

#include "host.h"
#include "sim/bus_clock.h"

namespace trelsim::test {
namespace {

// The devices on a plain line: every device hears every event.
class PlainLine {
  public:
    void attach(std::unique_ptr<Device> device) {
        device->attachClock(clock_);
        devices_.push_back(std::move(device));
    }
    void detach(std::size_t index) { devices_.erase(devices_.begin() + static_cast<long>(index)); }
    std::vector<std::unique_ptr<Device>> &devices() { return devices_; }
    void setSpeed(Speed speed) { speed_ = speed; }

    bool reset() {
        bool presence = false;
        for (auto &device : devices_) presence = device->onReset(speed_) || presence;
        clock_.advance(speed_ == Speed::Overdrive ? kOverdriveResetNs : kNormalResetNs);
        return presence;
    }
    int slot(int hostBit) {
        int level = hostBit;
        for (auto &device : devices_) level &= device->onSlot(hostBit, speed_);
        clock_.advance(speed_ == Speed::Overdrive ? kOverdriveSlotNs : kNormalSlotNs);
        return level;
    }
    void programPulse() {
        for (auto &device : devices_) device->onProgramPulse(kProgramPulseNs);
    }
    void setStrongPullup(bool on) {
        for (auto &device : devices_) device->onStrongPullup(on);
    }

  private:
    BusClock clock_;
    std::vector<std::unique_ptr<Device>> devices_;
    Speed speed_ = Speed::Normal;
};

// NVRAM, EPROM, EEPROM with a timed copy, counters, number only.
constexpr uint8_t kFamilies[] = {0x0C, 0x13, 0x23, 0x1D, 0x01, 0x08};

class Traffic {
  public:
    explicit Traffic(unsigned seed) : random_(seed) {}

    void addDevice() {
        const uint8_t family = kFamilies[random_() % std::size(kFamilies)];
        DeviceSpec deviceSpec = SpecFor(family, static_cast<uint8_t>(serial_++));
        deviceSpec.memory = Bytes(std::min<std::size_t>(DataMemorySize(family), 64), static_cast<uint8_t>(random_()));
        deviceSpec.alarm = random_() % 3 == 0;
        bus_.attach(MakeDevice(deviceSpec));
        line_.attach(MakeDevice(deviceSpec));
    }

    void run(int steps) {
        for (int i = 0; i < 6; ++i) addDevice();
        for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            switch (random_() % 12) {
            case 0: case 1: case 2: search(random_() % 4 == 0 ? 0xEC : 0xF0); break;
            case 3: case 4: select(random_() % 8 == 0 ? 0x69 : 0x55); break;
            case 5: command(random_() % 2 ? 0xCC : 0x33, true); break;
            case 6: slots(1 + random_() % 24); break;
            case 7:
                // A new speed, then slots with or without a reset first.
                speed(random_() % 2 ? Speed::Overdrive : Speed::Normal);
                if (random_() % 2) reset();
                command(static_cast<uint8_t>(random_()), false);
                break;
            case 8: pullupOrPulse(); break;
            case 9: comeOrGo(); break;
            case 10: alarmOrFault(); break;
            default: reset(); break;
            }
        }
        ASSERT_EQ(bus_.devices().size(), line_.devices().size());
        for (std::size_t i = 0; i < line_.devices().size(); ++i)
            EXPECT_EQ(Model(bus_.devices()[i]).snapshot().memory, Model(line_.devices()[i]).snapshot().memory);
    }

  private:
    static ModelDevice &Model(const std::unique_ptr<Device> &device) { return static_cast<ModelDevice &>(*device); }

    void reset() { EXPECT_EQ(bus_.reset(), line_.reset()); }

    // Now and then something else happens between two slots of a transfer.
    int slot(int hostBit) {
        if (random_() % 150 == 0) interrupt();
        const int level = line_.slot(hostBit);
        EXPECT_EQ(bus_.slot(hostBit), level);
        return level;
    }
    void interrupt() {
        switch (random_() % 4) {
        case 0: speed(random_() % 2 ? Speed::Overdrive : Speed::Normal); break;
        case 1: pullupOrPulse(); break;
        case 2: comeOrGo(); break;
        default: alarmOrFault(); break;
        }
    }
    void byte(uint8_t value) {
        for (int bit = 0; bit < 8; ++bit) slot((value >> bit) & 1);
    }
    void slots(unsigned count) {
        for (unsigned i = 0; i < count; ++i) slot(static_cast<int>(random_() & 1));
    }

    // A search pass that mostly follows the answers, as a host does, and
    // sometimes goes its own way.
    void search(uint8_t command) {
        reset();
        byte(command);
        const int stopAt = random_() % 10 == 0 ? static_cast<int>(random_() % 64) : 64;
        for (int bit = 0; bit < stopAt; ++bit) {
            const int id = slot(1), complement = slot(1);
            int direction = id == complement ? static_cast<int>(random_() & 1) : id;
            if (random_() % 20 == 0) direction ^= 1;
            slot(direction);
        }
        if (random_() % 2) slots(8 + random_() % 40);  // a memory command to whoever was found
    }

    void select(uint8_t command) {
        reset();
        byte(command);
        Rom rom{};
        if (random_() % 6 != 0 && !line_.devices().empty())
            rom = line_.devices()[random_() % line_.devices().size()]->rom();
        for (uint8_t value : rom) byte(value);
        // Read memory, a scratchpad write and copy, or anything.
        switch (random_() % 3) {
        case 0: for (uint8_t value : Bytes{0xF0, 0x00, 0x00, 0xFF, 0xFF, 0xFF}) byte(value); break;
        case 1: for (uint8_t value : Bytes{0x0F, 0x01, 0x00, 0xAB, 0xCD}) byte(value); break;
        default: slots(random_() % 64); break;
        }
    }

    void command(uint8_t command, bool resetFirst) {
        if (resetFirst) reset();
        byte(command);
        slots(random_() % 72);
    }

    void speed(Speed speed) {
        bus_.setSpeed(speed);
        line_.setSpeed(speed);
    }

    void pullupOrPulse() {
        if (random_() % 2) {
            bus_.programPulse();
            line_.programPulse();
        } else {
            const bool on = random_() % 2;
            bus_.setStrongPullup(on);
            line_.setStrongPullup(on);
        }
    }

    void comeOrGo() {
        if (random_() % 2 || line_.devices().size() < 2) {
            addDevice();
            return;
        }
        const std::size_t index = random_() % line_.devices().size();
        ASSERT_NE(bus_.detach(line_.devices()[index]->rom()), nullptr);
        line_.detach(index);
    }

    void alarmOrFault() {
        if (line_.devices().empty()) return;
        const std::size_t index = random_() % line_.devices().size();
        const bool alarm = random_() % 2;
        const int64_t leave = random_() % 4 == 0 ? static_cast<int64_t>(random_() % 30) : -1;
        for (auto *devices : {&bus_.devices(), &line_.devices()}) {
            ModelDevice &device = Model((*devices)[index]);
            if (leave >= 0) {
                device.faults().leaveAfterSlots = leave;
            } else {
                device.setAlarm(alarm);
            }
        }
    }

    std::mt19937 random_;
    int serial_ = 1;
    Bus bus_;
    PlainLine line_;
};

TEST(BusShortcutTest, RandomTrafficReadsAsOnAPlainLine) {
    for (unsigned seed = 1; seed <= 40 && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Traffic(seed).run(400);
    }
}

// A search of a large bus costs the bus a few steps per slot: the devices
// that take part hear only the slots after they are found, and the others
// none after their reset.
TEST(BusShortcutTest, SearchReachesOnlyTheDeviceFound) {
    struct Counting : public ModelDevice {
        explicit Counting(std::unique_ptr<ModelDevice> model) : model(std::move(model)) {}
        const Rom &rom() const override { return model->rom(); }
        void attachClock(const BusClock &clock) override { model->attachClock(clock); }
        bool onReset(Speed speed) override { return model->onReset(speed); }
        int onSlot(int hostBit, Speed speed) override {
            ++slots;
            return model->onSlot(hostBit, speed);
        }
        void onProgramPulse(uint64_t ns) override { model->onProgramPulse(ns); }
        void onStrongPullup(bool on) override { model->onStrongPullup(on); }
        bool inAlarm() const override { return model->inAlarm(); }
        bool idleUntilReset() const override { return model->idleUntilReset(); }
        bool awaitsRomCommand(Speed speed) const override { return model->awaitsRomCommand(speed); }
        DeviceSpec snapshot() const override { return model->snapshot(); }
        DeviceFaults &faults() override { return model->faults(); }
        void setAlarm(bool alarm) override { model->setAlarm(alarm); }
        std::unique_ptr<ModelDevice> model;
        int slots = 0;
    };
    Bus bus;
    std::vector<Counting *> devices;
    for (int serial = 1; serial <= 100; ++serial) {
        auto device = std::make_unique<Counting>(MakeDevice(SpecFor(0x01, static_cast<uint8_t>(serial))));
        devices.push_back(device.get());
        bus.attach(std::move(device));
    }
    // One pass along the lowest number: 0 wherever both answers are 0.
    ASSERT_TRUE(bus.reset());
    Transfer(bus, {0xF0});
    for (int bit = 0; bit < 64; ++bit) {
        const int id = bus.slot(1), complement = bus.slot(1);
        bus.slot(id == complement ? 0 : id);
    }
    int heard = 0, found = 0;
    for (const Counting *device : devices) {
        heard += device->slots;
        found += device->slots > 0;
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(heard, 8 + 3 * 64);  // the command and the search, replayed to the one found
}

}  // namespace
}  // namespace trelsim::test
