// A device reduced to what the adapter tests look at: whether it answers a
// reset, what it answers in read slots, and what reached it.
#pragma once

#include <deque>

#include "sim/device_spec.h"

namespace trelsim::test {

class StubDevice : public ModelDevice {
  public:
    explicit StubDevice(bool presence = true) : presence_(presence) { rom_[0] = 0x01; }

    // Levels answered in the next read slots (1 after they are used up).
    std::deque<int> answers;
    int resets = 0;
    int programPulses = 0;
    bool strongPullup = false;
    std::deque<int> hostBits;  // every slot's host bit

    const Rom &rom() const override { return rom_; }
    bool onReset(Speed) override {
        ++resets;
        return presence_;
    }
    int onSlot(int hostBit, Speed) override {
        hostBits.push_back(hostBit);
        if (!hostBit || answers.empty()) return 1;
        const int level = answers.front();
        answers.pop_front();
        return level;
    }
    void onProgramPulse(uint64_t) override { ++programPulses; }
    void onStrongPullup(bool on) override { strongPullup = on; }
    bool inAlarm() const override { return false; }
    DeviceSpec snapshot() const override { return DeviceSpec{}; }
    DeviceFaults &faults() override { return faults_; }
    void setAlarm(bool) override {}

  private:
    bool presence_;
    Rom rom_{};
    DeviceFaults faults_;
};

}  // namespace trelsim::test
