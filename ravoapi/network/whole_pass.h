// A search pass sent as one block: the command, then for each of the 64 bits
// two read slots and the direction a prediction gives. Worth as much as the
// pass step by step only where each bit agrees with what that pass would
// have chosen from the same answers.
#pragma once

#include <cstdint>

#include "dispatch/state_layout.h"
#include "trel/commands.h"

namespace ravo {

// Sends the pass with the predicted directions; true with the read pairs
// (2a + b per bit) when the block went through whole.
bool SendWholePass(int32_t handle, uint8_t command, const uint8_t predicted[kRomBytes], int32_t (&pairs)[kRomBits]);

// True when, from the record's position, the pass step by step would have
// taken every predicted direction on these answers.
bool PassAgrees(const PortRecord &record, const uint8_t predicted[kRomBytes], const int32_t (&pairs)[kRomBits]);

}  // namespace ravo
