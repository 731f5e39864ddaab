#include "network/relisting.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "dispatch/bit_array.h"
#include "ravo_driver.h"
#include "trel/commands.h"

namespace ravo {
namespace {

// Every port the process can use has its memory: a handle's low byte names
// the port (type and number).
constexpr int kPortKeys = 256;

// The numbers of all listings live in one pool of blocks: a listing takes
// the blocks it needs, one after the other.
constexpr int kNumbersPerBlock = 32;
constexpr int kPoolBlocks = kRelistingPoolNumbers / kNumbersPerBlock;
static_assert(kRelistingPoolNumbers % kNumbersPerBlock == 0);
constexpr int16_t kNoBlock = -1;

struct NumberBlock {
    uint8_t numbers[kNumbersPerBlock][kRomBytes];
    int16_t next;  // the listing's next block, or the next free one
};

// Bit n (1 to 64) of a number.
int RomBit(const uint8_t rom[kRomBytes], int n) { return TestBit(rom, n - 1) ? 1 : 0; }

// A chain of pool blocks holding `count` numbers in the order found.
struct Listing {
    int count = 0;
    int16_t first = kNoBlock;
    int16_t last = kNoBlock;
};

struct PortMemory {
    uint64_t lastUse = 0;
    Listing found[2];  // by command: search, alarm search
    // The listing being made, and where its next pass must start.
    bool listing = false;
    uint8_t listingCommand = 0;
    Listing current;
    PassStart expected{};
};

std::mutex memoryLock;
NumberBlock pool[kPoolBlocks];
int16_t firstFree = kNoBlock;
bool poolReady = false;
PortMemory memories[kPortKeys];
uint64_t uses = 0;
std::atomic<bool> enabled{true};

int CommandIndex(uint8_t command) { return command == kAlarmSearchRom ? 1 : 0; }

void PreparePool() {
    if (poolReady) return;
    for (int i = 0; i < kPoolBlocks; ++i) pool[i].next = static_cast<int16_t>(i + 1 < kPoolBlocks ? i + 1 : kNoBlock);
    firstFree = 0;
    poolReady = true;
}

void Release(Listing &listing) {
    if (listing.first != kNoBlock) {
        pool[listing.last].next = firstFree;
        firstFree = listing.first;
    }
    listing = Listing{};
}

// Gives the found listings of the least recently used other port back to
// the pool; false when no other port holds any.
bool ReclaimFromOthers(const PortMemory &keep) {
    PortMemory *oldest = nullptr;
    for (PortMemory &memory : memories) {
        if (&memory == &keep || (memory.found[0].count == 0 && memory.found[1].count == 0 && !memory.listing))
            continue;
        if (oldest == nullptr || memory.lastUse < oldest->lastUse) oldest = &memory;
    }
    if (oldest == nullptr) return false;
    Release(oldest->found[0]);
    Release(oldest->found[1]);
    Release(oldest->current);
    oldest->listing = false;
    return true;
}

// Appends a number, taking a block from the pool when the last one is full
// (from other ports' listings when the pool is empty); false when none is left.
bool Append(PortMemory &owner, Listing &listing, const uint8_t number[kRomBytes]) {
    if (listing.count % kNumbersPerBlock == 0) {
        while (firstFree == kNoBlock)
            if (!ReclaimFromOthers(owner)) return false;
        const int16_t block = firstFree;
        firstFree = pool[block].next;
        pool[block].next = kNoBlock;
        if (listing.first == kNoBlock) listing.first = block;
        else pool[listing.last].next = block;
        listing.last = block;
    }
    std::memcpy(pool[listing.last].numbers[listing.count % kNumbersPerBlock], number, kRomBytes);
    ++listing.count;
    return true;
}

// Calls visit(i, number) for each number of the listing, in order.
template <typename Visit>
void ForEachNumber(const Listing &listing, Visit visit) {
    int i = 0;
    for (int16_t block = listing.first; block != kNoBlock && i < listing.count; block = pool[block].next)
        for (int k = 0; k < kNumbersPerBlock && i < listing.count; ++k, ++i) visit(i, pool[block].numbers[k]);
}

bool SameStart(const PassStart &a, const PassStart &b) {
    return a.lastDiscrepancy == b.lastDiscrepancy && std::memcmp(a.currentRom, b.currentRom, kRomBytes) == 0;
}

// Which numbers of a listing still take part in a simulated pass.
class TakingPart {
  public:
    explicit TakingPart(int count) : left_(count) {
        for (int i = 0; i < count; ++i) words_[i / 64] |= uint64_t{1} << (i % 64);
    }
    bool has(int i) const { return (words_[i / 64] >> (i % 64) & 1) != 0; }
    void drop(int i) {
        words_[i / 64] &= ~(uint64_t{1} << (i % 64));
        --left_;
    }
    int left() const { return left_; }

  private:
    uint64_t words_[kRelistingPoolNumbers / 64] = {};
    int left_;
};

// The pass on a bus that holds exactly these numbers: each read slot is the
// wired AND of the taking part, the direction as the search chooses it.
// Once a single number is left, the rest of the pass follows its bits.
bool Simulate(const Listing &bus, const PortRecord &record, uint8_t predicted[kRomBytes]) {
    TakingPart part(bus.count);
    std::memset(predicted, 0, kRomBytes);
    for (int n = 1; n <= kRomBits; ++n) {
        if (part.left() == 0) return false;
        const uint8_t *single = nullptr;
        bool anyOne = false, anyZero = false;
        ForEachNumber(bus, [&](int i, const uint8_t *number) {
            if (!part.has(i)) return;
            single = number;
            if (RomBit(number, n)) anyOne = true;
            else anyZero = true;
        });
        if (part.left() == 1) {
            for (int m = n; m <= kRomBits; ++m) PutBit(predicted, m - 1, RomBit(single, m) != 0);
            return true;
        }
        const int direction = anyOne && anyZero ? DiscrepancyDirection(record, n) : (anyOne ? 1 : 0);
        PutBit(predicted, n - 1, direction != 0);
        ForEachNumber(bus, [&](int i, const uint8_t *number) {
            if (part.has(i) && RomBit(number, n) != direction) part.drop(i);
        });
    }
    return part.left() > 0;
}

}  // namespace

PassStart PassStartOf(const PortRecord &record) {
    PassStart start{};
    start.lastDiscrepancy = record.lastDiscrepancy;
    std::memcpy(start.currentRom, record.currentRom, kRomBytes);
    return start;
}

int DiscrepancyDirection(const PortRecord &record, int n) {
    if (n < record.lastDiscrepancy) return RomBit(record.currentRom, n);
    return n == record.lastDiscrepancy ? 1 : 0;
}

bool PredictPass(int32_t handle, uint8_t command, const PortRecord &record, uint8_t predicted[kRomBytes]) {
    if (!enabled.load()) return false;
    const std::lock_guard<std::mutex> hold(memoryLock);
    const Listing &bus = memories[RavoHandlePortKey(handle)].found[CommandIndex(command)];
    return bus.count > 0 && Simulate(bus, record, predicted);
}

void NotePass(int32_t handle, uint8_t command, const PassStart &start, const PortRecord &after, PassOutcome outcome) {
    if (!enabled.load()) return;
    const std::lock_guard<std::mutex> hold(memoryLock);
    PreparePool();
    PortMemory &memory = memories[RavoHandlePortKey(handle)];
    memory.lastUse = ++uses;
    Listing &found = memory.found[CommandIndex(command)];
    if (start.lastDiscrepancy == 0 && outcome == PassOutcome::NoDevice) {
        Release(found);
        Release(memory.current);
        memory.listing = false;
        return;
    }
    if (start.lastDiscrepancy == 0) {
        Release(memory.current);
        memory.listing = true;
        memory.listingCommand = command;
    } else if (!memory.listing || memory.listingCommand != command || !SameStart(start, memory.expected)) {
        memory.listing = false;
    }
    if (!memory.listing) return;
    if (outcome != PassOutcome::Found || !Append(memory, memory.current, after.currentRom)) {
        Release(memory.current);
        memory.listing = false;
        return;
    }
    memory.expected = PassStartOf(after);
    if (after.lastDeviceFound != 0) {
        Release(found);
        found = memory.current;
        memory.current = Listing{};
        memory.listing = false;
    }
}

void SetSearchShortcutsForTests(bool on) { enabled.store(on); }

bool SearchShortcutsEnabled() { return enabled.load(); }

}  // namespace ravo
