// The bus's shortcuts (slots spared to idle devices, the ROM layer answered
// for all devices at once, resets spared to devices it stood in for) against
// devices that hear every event: random traffic of searches, matches, memory
// commands, speed changes, pulses and devices coming and going, driven as a
// plain host and as the active adapter's chip drives the bus, reads alike on
// both, slot by slot, and leaves the devices alike.
#include <gtest/gtest.h>

#include <random>

#include "host.h"
#include "sim/adapter.h"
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
    void advance(uint64_t ns) { clock_.advance(ns); }

    bool reset() {
        bool presence = false;
        for (auto &device : devices_) presence = device->onReset(speed_) || presence;
        clock_.advance(speed_ == Speed::Overdrive ? kOverdriveResetNs : kNormalResetNs);
        return presence;
    }
    // A reset at normal speed; the speed set holds again after it.
    void holdLow() {
        const Speed held = speed_;
        speed_ = Speed::Normal;
        reset();
        speed_ = held;
    }
    bool anyInAlarm() const {
        for (const auto &device : devices_)
            if (device->inAlarm()) return true;
        return false;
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
    // At most `maxDevices` on the bus at a time.
    explicit Traffic(unsigned seed, std::size_t maxDevices = 64) : random_(seed), maxDevices_(maxDevices) {}

    void addDevice() {
        const uint8_t family = kFamilies[random_() % std::size(kFamilies)];
        DeviceSpec deviceSpec = SpecFor(family, static_cast<uint8_t>(serial_++));
        deviceSpec.memory = Bytes(std::min<std::size_t>(DataMemorySize(family), 64), static_cast<uint8_t>(random_()));
        deviceSpec.alarm = random_() % 3 == 0;
        bus_.attach(MakeDevice(deviceSpec));
        line_.attach(MakeDevice(deviceSpec));
    }

    void run(int steps) {
        for (std::size_t i = std::min<std::size_t>(6, maxDevices_); i > 0; --i) addDevice();
        for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            switch (random_() % 16) {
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
            case 11: case 12: chipSearch(random_() % 4 == 0 ? Speed::Overdrive : Speed::Normal); break;
            case 13: overdriveSelect(); break;
            case 14: holdLow(); break;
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

    // As the active adapter's chip runs a search pass: each command byte sets
    // the speed again, the reset answer asks whether a device is in alarm,
    // and the accelerator reads both slots of a bit and writes the bit they
    // agree on, else the host's; once both read 1 it writes 1 to the end.
    // With the strong pull-up armed, the pull-up follows each data byte.
    void chipSearch(Speed speedOfCommands) {
        const bool armed = random_() % 4 == 0;
        speed(speedOfCommands);
        reset();
        EXPECT_EQ(bus_.anyInAlarm(), line_.anyInAlarm());
        speed(speedOfCommands);
        byte(random_() % 4 == 0 ? 0xEC : 0xF0);
        if (armed) chipPullup();
        speed(speedOfCommands);
        bool failed = false;
        for (int bit = 0; bit < 64; ++bit) {
            const int wanted = static_cast<int>(random_() & 1);
            const int id = slot(1), complement = slot(1);
            failed = failed || (id && complement);
            slot(failed ? 1 : id == complement ? wanted : id);
            if (armed && bit % 4 == 3) chipPullup();
        }
        if (random_() % 2) slots(8 + random_() % 40);
    }
    void chipPullup() {
        pullup(true);
        bus_.clock().advance(kPullupNs);
        line_.advance(kPullupNs);
        pullup(false);
    }
    static constexpr uint64_t kPullupNs = 16400000;

    // One device to overdrive speed: the command at normal speed, its number
    // and a read at overdrive.
    void overdriveSelect() {
        if (line_.devices().empty()) return;
        const Rom rom = line_.devices()[random_() % line_.devices().size()]->rom();
        speed(Speed::Normal);
        reset();
        byte(0x69);
        speed(Speed::Overdrive);
        for (uint8_t value : rom) byte(value);
        for (uint8_t value : Bytes{0xF0, 0x00, 0x00, 0xFF, 0xFF}) byte(value);
    }

    void holdLow() {
        speed(random_() % 2 ? Speed::Overdrive : Speed::Normal);
        bus_.holdLow(480);
        line_.holdLow();
        command(static_cast<uint8_t>(random_() % 2 ? 0xF0 : random_()), false);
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
            pullup(random_() % 2);
        }
    }
    void pullup(bool on) {
        bus_.setStrongPullup(on);
        line_.setStrongPullup(on);
    }

    void comeOrGo() {
        const std::size_t count = line_.devices().size();
        if ((random_() % 2 || count < 2) && count < maxDevices_) {
            addDevice();
            return;
        }
        if (count == 0) return;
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
    std::size_t maxDevices_;
    int serial_ = 1;
    Bus bus_;
    PlainLine line_;
};

TEST(BusShortcutTest, RandomTrafficReadsAsOnAPlainLine) {
    for (unsigned seed = 1; seed <= 40 && !HasFailure(); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Traffic(seed).run(400);
    }
    // One device at most: the only bus that overdrive speed reaches whole.
    for (unsigned seed = 1; seed <= 10 && !HasFailure(); ++seed) {
        SCOPED_TRACE("one device, seed " + std::to_string(seed));
        Traffic(seed, 1).run(400);
    }
}

// A device model that counts the resets and slots that reach it.
struct Counting : public ModelDevice {
    explicit Counting(std::unique_ptr<ModelDevice> model) : model(std::move(model)) {}
    const Rom &rom() const override { return model->rom(); }
    void attachClock(const BusClock &clock) override { model->attachClock(clock); }
    bool onReset(Speed speed) override {
        ++resets;
        return model->onReset(speed);
    }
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
    int resets = 0;
    int slots = 0;
};

// 100 number-only devices, serial-number byte 1 to 100 (SpecFor).
std::vector<Counting *> AttachCounted(Bus &bus) {
    std::vector<Counting *> devices;
    for (int serial = 1; serial <= 100; ++serial) {
        auto device = std::make_unique<Counting>(MakeDevice(SpecFor(0x01, static_cast<uint8_t>(serial))));
        devices.push_back(device.get());
        bus.attach(std::move(device));
    }
    return devices;
}

// A search of a large bus costs the bus a few steps per slot: the devices
// that take part hear only the slots after they are found, and the others
// none after their reset.
TEST(BusShortcutTest, SearchReachesOnlyTheDeviceFound) {
    Bus bus;
    const std::vector<Counting *> devices = AttachCounted(bus);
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

// The same through the active adapter's chip, a whole pass per exchange in
// its search accelerator: each pass reaches only the device it finds, and
// the reset that starts the next pass only the devices that heard slots.
TEST(BusShortcutTest, ChipSearchReachesOnlyTheDeviceFound) {
    Bus bus;
    protocol::Stats stats{};
    Adapter adapter(AdapterModel::Active, bus, stats);
    const std::vector<Counting *> devices = AttachCounted(bus);
    adapter.portOpened();
    auto send = [&adapter](const Bytes &chars) {
        Bytes answers;
        for (const Echo &echo : adapter.write(chars.data(), chars.size())) answers.push_back(echo.value);
        adapter.answersTaken(answers.size(), false);
        return answers;
    };
    send({0xC1});  // the timing byte
    // Reset, the search command in Data Mode, then the accelerator with the
    // same direction at every bit (bits 1, 3, 5 and 7 of each byte) and off.
    auto pass = [&send](uint8_t directions) {
        const Bytes answers =
            send(Concat({{0xC1, 0xE1, 0xF0, 0xE3, 0xB1, 0xE1}, Bytes(16, directions), {0xE3, 0xA1}}));
        Rom found{};
        for (int n = 0; n < 64 && answers.size() == 18; ++n)
            found[n / 8] |= static_cast<uint8_t>(((answers[2 + n / 4] >> (2 * (n % 4) + 1)) & 1) << (n % 8));
        return found;
    };
    // Bit by bit from the least significant bit of byte 0: all 0 where they
    // differ finds serial 64 (0 in bits 0 to 5), all 1 serial 63 (1 in bits 0 to 5).
    EXPECT_EQ(pass(0x00), SpecFor(0x01, 64).rom);
    EXPECT_EQ(pass(0xAA), SpecFor(0x01, 63).rom);
    int resets = 0, heard = 0, found = 0;
    for (const Counting *device : devices) {
        resets += device->resets;
        heard += device->slots;
        found += device->slots > 0;
    }
    EXPECT_EQ(found, 2);
    EXPECT_EQ(heard, 2 * (8 + 3 * 64));
    EXPECT_EQ(resets, 100 + 1);
}

}  // namespace
}  // namespace trelsim::test
