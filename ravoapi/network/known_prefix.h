// The start of a search pass that the port record already fixes, sent as one
// block. Up to the previous pass's last discrepancy a pass on an unchanged
// bus follows the number that pass found, and at that discrepancy takes the
// 1 branch; so the command byte and the read, read and direction slots of
// those bits can go out together, followed by read slots of the next bit
// where they fill the last byte. The pass then goes on step by step.
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"
#include "trel/commands.h"

namespace ravo {

// How much of the pass the block carries: the bits with all three slots, and
// the read slots of the bit after them (0, 1 or 2) that complete its last byte.
struct PrefixPlan {
    int knownBits = 0;
    int trailingReads = 0;
};

// The plan that saves the most exchanges from the record's position; no
// known bits when the block would save none, or when the record's number is
// no registration number a pass could have found (its CRC-8 fails), as after
// a family search set-up.
PrefixPlan PlanPrefix(const PortRecord &record);

// The slots a block read: for each bit 2a + b, or a alone for the bit whose
// second read slot it did not carry.
struct PrefixReads {
    int32_t pairs[kRomBits];
};

// Sends the command and the plan's slots with the directions the record
// gives; true when the block went through whole.
bool SendPrefix(int32_t handle, uint8_t command, const PortRecord &record, const PrefixPlan &plan,
                PrefixReads &reads);

// True when, on these answers, the pass step by step would have taken every
// direction the block sent.
bool PrefixAgrees(const PortRecord &record, const PrefixPlan &plan, const PrefixReads &reads);

}  // namespace ravo
