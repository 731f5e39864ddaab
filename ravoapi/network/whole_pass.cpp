/*
 * Puts a whole search pass into one block and judges the answers afterwards. The predicted
 * directions are already on the bus when the pairs come back, so pairs from SendWholePass may be
 * replayed only once PassAgrees accepts them.
 */
#include "network/whole_pass.h"

#include "dispatch/bit_array.h"
#include "network/relisting.h"
#include "ravoapi.h"

namespace ravo {
namespace {

constexpr int kCommandSlots = 8;
constexpr int kSlotsPerBit = 3;  // read, read, direction
constexpr int32_t kNoDevice = 3;

// Bit 1 starts at slot 8 and bit 64 at slot 197, so its direction in slot 199 ends the 25 bytes.
int FirstSlotOf(int n) { return kCommandSlots + kSlotsPerBit * (n - 1); }

}  // namespace

bool SendWholePass(int32_t handle, uint8_t command, const uint8_t predicted[kRomBytes], int32_t (&pairs)[kRomBits]) {
    uint8_t block[kWholePassBytes] = {command};
    for (int n = 1; n <= kRomBits; ++n) {
        const int slot = FirstSlotOf(n);
        SetBit(block, slot);
        SetBit(block, slot + 1);
        PutBit(block, slot + 2, TestBit(predicted, n - 1));
    }
    if (RavoBlockStream(handle, block, kWholePassBytes) != kWholePassBytes) return false;
    for (int n = 1; n <= kRomBits; ++n) {
        const int slot = FirstSlotOf(n);
        pairs[n - 1] = 2 * (TestBit(block, slot) ? 1 : 0) + (TestBit(block, slot + 1) ? 1 : 0);
    }
    return true;
}

bool PassAgrees(const PortRecord &record, const uint8_t predicted[kRomBytes], const int32_t (&pairs)[kRomBits]) {
    for (int n = 1; n <= kRomBits; ++n) {
        const int32_t v = pairs[n - 1];
        if (v == kNoDevice) return false;
        // Without a discrepancy the answer decides: 1 gives direction 0, 2 gives 1.
        const int chosen = v == 0 ? DiscrepancyDirection(record, n) : v >> 1;
        if (chosen != (TestBit(predicted, n - 1) ? 1 : 0)) return false;
    }
    return true;
}

}  // namespace ravo
