// A device model wrapped so that a fault can be armed at the start of a
// chosen bus transaction: the wrapper counts resets and, at the chosen one,
// runs the arming action on the model before the model sees the reset. It
// counts programming pulses too, and can cut the device's power at one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "sim/device_spec.h"

namespace sweeps {

class FaultTrigger : public trelsim::ModelDevice {
  public:
    explicit FaultTrigger(std::unique_ptr<trelsim::ModelDevice> model) : model_(std::move(model)) {}

    trelsim::ModelDevice &model() { return *model_; }
    int64_t resets() const { return resets_; }
    int64_t pulses() const { return pulses_; }

    // `arm` runs at the reset numbered `reset` (0 = the next one); -1 disarms.
    void armAtReset(int64_t reset, std::function<void(trelsim::ModelDevice &)> arm);

    // Power fails at the pulse numbered `pulse` (0 = the next one): the
    // pulse programs its bits when `lands`, and then the device is gone
    // until its faults are cleared. -1 disarms.
    void powerFailAtPulse(int64_t pulse, bool lands);

    const trelsim::Rom &rom() const override { return model_->rom(); }
    void attachClock(const trelsim::BusClock &clock) override { model_->attachClock(clock); }
    bool onReset(trelsim::Speed speed) override;
    int onSlot(int hostBit, trelsim::Speed speed) override { return model_->onSlot(hostBit, speed); }
    void onProgramPulse(uint64_t durationNs) override;
    void onStrongPullup(bool on) override { model_->onStrongPullup(on); }
    bool inAlarm() const override { return model_->inAlarm(); }
    trelsim::DeviceSpec snapshot() const override { return model_->snapshot(); }
    trelsim::DeviceFaults &faults() override { return model_->faults(); }
    void setAlarm(bool alarm) override { model_->setAlarm(alarm); }

  private:
    std::unique_ptr<trelsim::ModelDevice> model_;
    int64_t resets_ = 0;
    int64_t armAt_ = -1;
    std::function<void(trelsim::ModelDevice &)> arm_;
    int64_t pulses_ = 0;
    int64_t powerFailsAt_ = -1;
    bool pulseLands_ = false;
};

}  // namespace sweeps
