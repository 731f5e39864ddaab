// What the sweeps share: a device alone on the bus behind a fault trigger,
// the faults that interrupt an operation at a chosen transfer, and views of
// the root directory through the library and from the device's memory alone.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "fault_trigger.h"
#include "tests/support/job_bus.h"
#include "tests/common/file_entry.h"

namespace sweeps {

using jobtest::Bytes;

// What the root directory shows: "NAME.ext" -> content (directories: empty).
using Contents = std::map<std::string, Bytes>;

struct View {
    int32_t code = 0;  // 0, or the failure of the listing or of a read
    Contents files;
    std::map<std::string, int> pageCounts;  // as the directory entries give them
};

std::string Describe(const View &view);
using testcommon::Entry;
using testcommon::NameOf;

enum class FaultKind {
    DroppedEcho,            // a block's echo stops half-way
    FlippedLowBit,          // a bit flipped in what a block brings back
    FlippedHighBit,
    LeavesAtStart,          // the device leaves the bus at a reset
    LeavesMidway,           // or in the middle of a transaction
    PowerFailsInCopy,       // power fails while the device copies its scratchpad
    PowerFailsBeforePulse,  // power fails at a programming pulse, before it programs
    PowerFailsAfterPulse,   // or right after
};

const char *NameOf(FaultKind kind);

// How many transfers an operation made, of each kind a fault is aimed at.
struct Counts {
    int64_t blocks = 0;
    int64_t resets = 0;
    int64_t pulses = 0;

    // The points at which a fault of this kind can be armed.
    int64_t pointsFor(FaultKind kind) const;
};

Counts operator-(const Counts &later, const Counts &earlier);

class SweepFixture : public jobtest::JobBusTest {
  public:
    int32_t session() const { return handle_; }
    uint8_t *buffer() { return state(); }
    int32_t write(const char *name, uint8_t extension, const Bytes &content) {
        return writeFile(name, extension, content);
    }
    int32_t directory(int16_t operation, const char *name);

  protected:
    // Puts the device alone on the bus under a new number, made current,
    // with a fresh state buffer.
    FaultTrigger &attach(trelsim::DeviceSpec deviceSpec);

    // The root directory and the content of its files, through the library.
    View view();
    // The device's memory alone: a copy under a new number, nothing cached.
    View deviceView(const trelsim::DeviceSpec &deviceSpec);

    // Arms a fault of this kind at transfer `at` of its kind (0 = the next).
    void arm(FaultKind kind, int64_t at);
    void disarm();
    Counts counts();

    FaultTrigger *trigger_ = nullptr;
};

}  // namespace sweeps
