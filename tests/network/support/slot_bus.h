// A port of type 5 served by the slot-level test driver on a virtual bus in
// this process, with a state buffer fenced by guard bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ravoapi.h"
#include "sim/device_spec.h"
#include "slotdriver/slot_driver_client.h"
#include "support/bus_codes.h"

namespace nettest {

// Gives each test a fresh virtual bus, an open session on it and a state buffer whose overruns are
// noticed. SetUp loads the controls, attaches the bus and only then starts the session; tests add
// devices and call the API with handle_ and state(). TearDown checks the guards, then closes in
// reverse order. GuardedBuffer offers a similar check for buffers that a test passes itself.
constexpr int16_t kSlotPortType = 5;
constexpr uint8_t kGuard = 0xC5;
constexpr size_t kGuardBytes = 64;

class SlotBusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        control_ = LoadSlotDriverControl();
        control_.attachBus(&bus_);
        // Layout is 64 guard bytes, the state, 64 guard bytes. state() points past the first
        // fence, so only the middle part is zeroed next.
        storage_.assign(kGuardBytes + RAVO_STATE_SIZE_WITH_JOBS + kGuardBytes, kGuard);
        std::memset(state(), 0, RAVO_STATE_SIZE_WITH_JOBS);
        handle_ = RavoExtendedStartSession(1, kSlotPortType, nullptr);
        ASSERT_NE(handle_, 0);
    }

    void TearDown() override {
        for (size_t i = 0; i < kGuardBytes; ++i) {
            ASSERT_EQ(storage_[i], kGuard) << "state buffer underrun";
            // Walks inward from the last byte, so i from 0 to 63 covers the whole rear fence.
            ASSERT_EQ(storage_[storage_.size() - 1 - i], kGuard) << "state buffer overrun";
        }
        RavoEndSession(handle_);
        // The driver holds a plain pointer to bus_, which dies with this fixture, so it is
        // detached once the session no longer needs it.
        control_.attachBus(nullptr);
    }

    uint8_t *state() { return storage_.data() + kGuardBytes; }

    trelsim::ModelDevice &add(const trelsim::DeviceSpec &deviceSpec) {
        auto device = trelsim::MakeDevice(deviceSpec);
        // Taken before the move below empties the pointer; the reference stays usable while the
        // bus keeps the device.
        trelsim::ModelDevice &added = *device;
        bus_.attach(std::move(device));
        return added;
    }

    trelsim::ModelDevice &add(const trelsim::Rom &rom) {
        trelsim::DeviceSpec deviceSpec;
        deviceSpec.rom = rom;
        return add(deviceSpec);
    }

    // Makes a number current through RavoRom.
    void makeCurrent(const trelsim::Rom &rom) {
        int16_t number[8];
        for (int i = 0; i < 8; ++i) number[i] = rom[i];
        ASSERT_EQ(RavoRom(handle_, state(), number), 1);
    }

    trelsim::Rom current() {
        int16_t number[8] = {};
        // EXPECT, because gtest's ASSERT macros need a function returning void.
        EXPECT_EQ(RavoRom(handle_, state(), number), 1);
        trelsim::Rom rom{};
        for (int i = 0; i < 8; ++i) rom[i] = static_cast<uint8_t>(number[i]);
        return rom;
    }

    RavoSearchStateRecord searchState() {
        RavoSearchStateRecord record{};
        EXPECT_EQ(RavoSearchState(handle_, state(), 1, &record), 1);
        return record;
    }

    int32_t calls(const char *entry) { return control_.callCount(entry); }

    trelsim::Bus bus_;
    SlotDriverControl control_{};
    std::vector<uint8_t> storage_;
    int32_t handle_ = 0;
};

// A caller's buffer with guard bytes after it.
class GuardedBuffer {
  public:
    explicit GuardedBuffer(size_t size) : size_(size), bytes_(size + kGuardBytes, kGuard) {
        std::memset(bytes_.data(), 0, size);
    }
    uint8_t *data() { return bytes_.data(); }
    std::vector<uint8_t> first(size_t count) const { return {bytes_.begin(), bytes_.begin() + count}; }
    bool guardIntact() const {
        // For size 10 this checks indices 10 to 73.
        for (size_t i = size_; i < bytes_.size(); ++i)
            if (bytes_[i] != kGuard) return false;
        return true;
    }

  private:
    size_t size_;
    std::vector<uint8_t> bytes_;
};

}  // namespace nettest
