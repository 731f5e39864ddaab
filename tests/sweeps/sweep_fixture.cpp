/*
 * Puts a device behind a fault trigger, interrupts library calls at a chosen transfer and reads
 * back what the root then holds. A sweep attaches a device first, since arming, disarming and
 * counting go through the trigger that attaching creates. Block faults are armed in the bus
 * control, the others in the trigger or the model behind it, and disarming clears all three
 * places.
 */
#include "sweep_fixture.h"

#include <cstring>
#include <sstream>

namespace sweeps {
namespace {

constexpr uint8_t kDirectory = 127;

}  // namespace

std::string Describe(const View &view) {
    std::ostringstream text;
    if (view.code != 0) text << "failure " << view.code << "; ";
    for (const auto &[name, content] : view.files) text << name << "(" << content.size() << ") ";
    return text.str();
}

const char *NameOf(FaultKind kind) {
    switch (kind) {
        case FaultKind::DroppedEcho: return "dropped echo";
        case FaultKind::FlippedLowBit: return "flipped bit 0 of byte 12";
        case FaultKind::FlippedHighBit: return "flipped bit 7 of byte 20";
        case FaultKind::LeavesAtStart: return "device leaves at the reset";
        case FaultKind::LeavesMidway: return "device leaves after 12 bytes";
        case FaultKind::PowerFailsInCopy: return "power fails during the next copy";
        case FaultKind::PowerFailsBeforePulse: return "power fails at the pulse, before it programs";
        case FaultKind::PowerFailsAfterPulse: return "power fails right after the pulse";
    }
    return "?";
}

int64_t Counts::pointsFor(FaultKind kind) const {
    switch (kind) {
        case FaultKind::DroppedEcho:
        case FaultKind::FlippedLowBit:
        case FaultKind::FlippedHighBit: return blocks;
        case FaultKind::PowerFailsBeforePulse:
        case FaultKind::PowerFailsAfterPulse: return pulses;
        // The faults left over are armed at a reset, so their points are counted in resets.
        default: return resets;
    }
}

Counts operator-(const Counts &later, const Counts &earlier) {
    return Counts{later.blocks - earlier.blocks, later.resets - earlier.resets, later.pulses - earlier.pulses};
}

int32_t SweepFixture::directory(int16_t operation, const char *name) {
    uint8_t bytes[4];
    // Exactly four bytes are read, so shorter names come padded with spaces, as in "SUB ".
    std::memcpy(bytes, name, 4);
    return RavoDirectoryMR(handle_, state(), operation, bytes);
}

FaultTrigger &SweepFixture::attach(trelsim::DeviceSpec deviceSpec) {
    // The new number keeps pages cached for an earlier device from being taken for this one's.
    deviceSpec.rom = jobtest::UniqueRom(deviceSpec.rom[0]);
    bus_.devices().clear();
    auto trigger = std::make_unique<FaultTrigger>(trelsim::MakeDevice(deviceSpec));
    // Both raw pointers are taken before ownership moves to the bus; they hold until the next
    // attach clears its devices.
    trigger_ = trigger.get();
    device_ = &trigger_->model();
    bus_.attach(std::move(trigger));
    std::memset(state(), 0, RAVO_STATE_SIZE_WITH_JOBS);
    makeCurrent(deviceSpec.rom);
    return *trigger_;
}

View SweepFixture::view() {
    View result;
    FileEntry entry{};
    int32_t r = RavoFirstFile(handle_, state(), &entry);
    if (r != RAVO_FILE_DELIVERED && r != 0) result.code = r;
    // Goes on while an entry is delivered; the last answer stays in r, so a listing that breaks
    // off half-way is still reported below.
    for (bool more = r == RAVO_FILE_DELIVERED; more; more = (r = RavoNextFile(handle_, state(), &entry)) == 1) {
        Bytes content;
        // The top bit is masked off before comparing, so 0xFF counts as a directory just as 0x7F
        // does. A directory's content stays empty.
        if ((entry.extension & 0x7F) != kDirectory) {
            int32_t code = 0;
            content = readFile(reinterpret_cast<const char *>(entry.name), entry.extension, &code);
            if (code < 0) result.code = code;
        }
        result.files[NameOf(entry)] = content;
        result.pageCounts[NameOf(entry)] = entry.pageCount;
    }
    if (r < 0) result.code = r;
    return result;
}

View SweepFixture::deviceView(const trelsim::DeviceSpec &deviceSpec) {
    attach(deviceSpec);
    return view();
}

void SweepFixture::arm(FaultKind kind, int64_t at) {
    switch (kind) {
        case FaultKind::DroppedEcho:
            control_.failBlock(static_cast<int>(at), 10, RAVO_E_SLOT);
            return;
        case FaultKind::FlippedLowBit:
            control_.flipBlockBits(static_cast<int>(at), 12, 0x01);
            return;
        case FaultKind::FlippedHighBit:
            control_.flipBlockBits(static_cast<int>(at), 20, 0x80);
            return;
        case FaultKind::LeavesAtStart:
            trigger_->armAtReset(at, [](trelsim::ModelDevice &d) { d.faults().leaveAfterSlots = 0; });
            return;
        case FaultKind::LeavesMidway:
            // A slot carries one bit, so the device leaves after 96 slots, which is 12 bytes.
            trigger_->armAtReset(at, [](trelsim::ModelDevice &d) { d.faults().leaveAfterSlots = 8 * 12; });
            return;
        case FaultKind::PowerFailsInCopy:
            trigger_->armAtReset(at, [](trelsim::ModelDevice &d) { d.faults().copyPowerFailPrefix = 5; });
            return;
        case FaultKind::PowerFailsBeforePulse:
        case FaultKind::PowerFailsAfterPulse:
            trigger_->powerFailAtPulse(at, kind == FaultKind::PowerFailsAfterPulse);
            return;
    }
}

void SweepFixture::disarm() {
    control_.failBlock(-1, 0, 0);
    control_.flipBlockBits(-1, 0, 0);
    trigger_->armAtReset(-1, {});
    trigger_->powerFailAtPulse(-1, false);
    // Brings back a device that has left the bus; otherwise the views taken afterwards could not
    // read it.
    trigger_->model().faults() = trelsim::DeviceFaults{};
}

// Running totals: an operation's share is the difference of two readings. The trigger's counters
// start again at zero with each attach, so both readings must come from the same one.
Counts SweepFixture::counts() { return Counts{calls("RavoBlockStream"), trigger_->resets(), trigger_->pulses()}; }

}  // namespace sweeps
