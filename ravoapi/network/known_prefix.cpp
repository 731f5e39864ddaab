#include "network/known_prefix.h"

#include "dispatch/bit_array.h"
#include "dispatch/check_codes.h"
#include "network/relisting.h"
#include "ravoapi.h"

namespace ravo {
namespace {

constexpr int kCommandSlots = 8;
constexpr int kSlotsPerBit = 3;  // read, read, direction
constexpr int kSlotsPerByte = 8;
constexpr int32_t kNoDevice = 3;
constexpr int kPrefixBlockBytes = (kCommandSlots + kSlotsPerBit * kRomBits) / kSlotsPerByte;

int FirstSlotOf(int n) { return kCommandSlots + kSlotsPerBit * (n - 1); }

// Exchanges a plan saves against the pass step by step (a reset, the
// command, 64 steps and the last direction): its known bits, one more when
// the block also read the next bit's pair, whose step then only writes.
int Saving(const PrefixPlan &plan) { return plan.knownBits + (plan.trailingReads == 2 ? 1 : 0); }

bool ValidNumber(const uint8_t rom[kRomBytes]) {
    uint8_t crc = 0;
    for (int i = 0; i < kRomBytes; ++i) crc = Crc8Step(crc, rom[i]);
    return crc == 0;
}

}  // namespace

PrefixPlan PlanPrefix(const PortRecord &record) {
    PrefixPlan best;
    if (record.lastDiscrepancy == 0 || !ValidNumber(record.currentRom)) return best;
    for (int known = 1; known <= record.lastDiscrepancy && known <= kRomBits; ++known) {
        // Command and known triplets fill whole bytes with 0, 1 or 2 more read slots.
        const int trailing = (kSlotsPerByte - (kSlotsPerBit * known) % kSlotsPerByte) % kSlotsPerByte;
        if (trailing > 2) continue;
        const PrefixPlan plan{known, trailing};
        if (Saving(plan) > Saving(best)) best = plan;
    }
    return best;
}

bool SendPrefix(int32_t handle, uint8_t command, const PortRecord &record, const PrefixPlan &plan,
                PrefixReads &reads) {
    const int slots = FirstSlotOf(plan.knownBits + 1) + plan.trailingReads;
    const auto bytes = static_cast<int16_t>(slots / kSlotsPerByte);
    uint8_t block[kPrefixBlockBytes] = {command};
    for (int n = 1; n <= plan.knownBits; ++n) {
        const int slot = FirstSlotOf(n);
        SetBit(block, slot);
        SetBit(block, slot + 1);
        PutBit(block, slot + 2, DiscrepancyDirection(record, n) != 0);
    }
    for (int i = 0; i < plan.trailingReads; ++i) SetBit(block, FirstSlotOf(plan.knownBits + 1) + i);
    if (RavoBlockStream(handle, block, bytes) != bytes) return false;
    for (int n = 1; n <= plan.knownBits + (plan.trailingReads > 0 ? 1 : 0) && n <= kRomBits; ++n) {
        const int slot = FirstSlotOf(n);
        const int a = TestBit(block, slot) ? 1 : 0;
        const bool pair = n <= plan.knownBits || plan.trailingReads == 2;
        reads.pairs[n - 1] = pair ? 2 * a + (TestBit(block, slot + 1) ? 1 : 0) : a;
    }
    return true;
}

bool PrefixAgrees(const PortRecord &record, const PrefixPlan &plan, const PrefixReads &reads) {
    for (int n = 1; n <= plan.knownBits; ++n) {
        const int32_t v = reads.pairs[n - 1];
        if (v == kNoDevice) return false;
        const int chosen = v == 0 ? DiscrepancyDirection(record, n) : v >> 1;
        if (chosen != DiscrepancyDirection(record, n)) return false;
    }
    return true;
}

}  // namespace ravo
