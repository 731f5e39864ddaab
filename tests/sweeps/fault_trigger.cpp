/*
 * Turns positions relative to now into absolute counts, so that an armed fault fires at one reset
 * or pulse.
 */
#include "fault_trigger.h"

namespace sweeps {

void FaultTrigger::armAtReset(int64_t reset, std::function<void(trelsim::ModelDevice &)> arm) {
    armAt_ = reset < 0 ? -1 : resets_ + reset;
    arm_ = std::move(arm);
}

bool FaultTrigger::onReset(trelsim::Speed speed) {
    // The count is compared before it grows: after five resets, arming 0 stores 5 and matches the
    // sixth.
    if (resets_++ == armAt_ && arm_) arm_(*model_);
    return model_->onReset(speed);
}

void FaultTrigger::powerFailAtPulse(int64_t pulse, bool lands) {
    powerFailsAt_ = pulse < 0 ? -1 : pulses_ + pulse;
    pulseLands_ = lands;
}

void FaultTrigger::onProgramPulse(uint64_t durationNs) {
    const bool fails = pulses_++ == powerFailsAt_;
    if (!fails || pulseLands_) model_->onProgramPulse(durationNs);
    if (fails) model_->faults().leaveAfterSlots = 0;
}

}  // namespace sweeps
