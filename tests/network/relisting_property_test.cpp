// The shortcuts of the default search (the speculative relisting and the
// block of each pass's known prefix) against the pass step by step: over
// seeded random buses of 1 to 512 devices whose numbers mostly differ late,
// with devices added, removed and swapped between listings, and with alarm
// searches, family searches and skipped families, every result and every
// byte of the state buffer must be what the step-by-step search gives.
//
// Each call runs twice on the same bus: with the shortcuts on one buffer,
// with them off on another; the two buffers bind the same port.
#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "network/relisting.h"
#include "support/slot_bus.h"
#include "tests/common/check_codes.h"

namespace nettest {
namespace {

constexpr int kSeeds = 30;
constexpr int kRounds = 6;
constexpr int kMaxSmallBus = 64;
// Buses beyond the 128 numbers the memory once held, up to 512 devices.
constexpr int kLargeBuses[] = {129, 256, 383, 512};
constexpr int kLargeBusRounds = 2;
constexpr uint8_t kFamilies[] = {0x01, 0x0C, 0x13, 0x10};

class RelistingPropertyTest : public SlotBusTest {
  protected:
    void SetUp() override {
        SlotBusTest::SetUp();
        reference_.assign(RAVO_STATE_SIZE_WITH_JOBS, 0);
    }
    void TearDown() override {
        ravo::SetSearchShortcutsForTests(true);
        SlotBusTest::TearDown();
    }

    // The call with relisting and without; false (with a failure added) when
    // the results or the buffers differ. blocks_ and steps_ count the block
    // transfers and search steps of the call with relisting.
    bool both(const char *what, const std::function<int32_t(void *)> &call, int32_t *result = nullptr) {
        const int32_t blocks = calls("RavoBlockStream"), steps = calls("RavoSearch");
        ravo::SetSearchShortcutsForTests(true);
        const int32_t relisted = call(state());
        blocks_ += calls("RavoBlockStream") - blocks;
        steps_ += calls("RavoSearch") - steps;
        ravo::SetSearchShortcutsForTests(false);
        const int32_t stepped = call(reference_.data());
        ravo::SetSearchShortcutsForTests(true);
        if (result != nullptr) *result = relisted;
        if (relisted != stepped) {
            ADD_FAILURE() << what << ": " << relisted << " relisted, " << stepped << " step by step";
            return false;
        }
        if (!std::equal(reference_.begin(), reference_.end(), state())) {
            ADD_FAILURE() << what << ": the state buffers differ";
            return false;
        }
        return true;
    }

    // RavoFirst (or RavoFirstAlarm) and the next ones until 0, skipping the
    // rest of a family now and then, and changing the bus between passes
    // when asked to; the number of devices found.
    bool listing(std::mt19937 &random, bool alarm, bool skipFamilies, int *found = nullptr,
                 const std::function<void()> &betweenPasses = nullptr) {
        const int most = static_cast<int>(bus_.devices().size());
        int32_t r = 0;
        if (!both(alarm ? "first alarm" : "first", [&](void *s) {
                return alarm ? RavoFirstAlarm(handle_, s) : RavoFirst(handle_, s);
            }, &r))
            return false;
        int count = 0;
        for (int guard = 0; r == 1 && guard <= 2 * most; ++guard) {
            ++count;
            if (betweenPasses) betweenPasses();
            if (skipFamilies && random() % 5 == 0 && !both("skip family", [&](void *s) { return RavoSkipFamily(handle_, s); }))
                return false;
            if (!both(alarm ? "next alarm" : "next", [&](void *s) {
                    return alarm ? RavoNextAlarm(handle_, s) : RavoNext(handle_, s);
                }, &r))
                return false;
        }
        if (found != nullptr) *found = count;
        return true;
    }

    bool familySearch(std::mt19937 &random) {
        const uint8_t family = kFamilies[random() % std::size(kFamilies)];
        if (!both("family setup", [&](void *s) { return RavoFamilySearchSetup(handle_, s, family); })) return false;
        for (int i = 0; i < 3; ++i)
            if (!both("next in family", [&](void *s) { return RavoNext(handle_, s); })) return false;
        return true;
    }

    // Takes off the bus every device on the branch that the next pass takes
    // at its last discrepancy (the numbers that share the current number's
    // bits before it and have a 1 there): that pass then leaves the path
    // its start fixes.
    void removeNextBranch() {
        const RavoSearchStateRecord position = searchState();
        const int last = position.lastDiscrepancy;
        if (last == 0) return;
        auto bit = [](const uint8_t *rom, int n) { return (rom[(n - 1) / 8] >> ((n - 1) % 8)) & 1; };
        auto onBranch = [&](const std::unique_ptr<trelsim::Device> &device) -> bool {
            const uint8_t *rom = device->rom().data();
            for (int n = 1; n < last; ++n)
                if (bit(rom, n) != bit(position.currentRom, n)) return false;
            return bit(rom, last) == 1;
        };
        auto &onBus = bus_.devices();
        const auto kept = std::stable_partition(onBus.begin(), onBus.end(), [&](const auto &d) { return !onBranch(d); });
        if (kept != onBus.begin()) onBus.erase(kept, onBus.end());  // never the whole bus
    }

    // Takes a device at random off the bus, unless it is the last one and
    // `keepLast` holds. The bus's list is asked for at each change, which
    // tells the bus that its set of devices changed.
    void removeRandomDevice(std::mt19937 &random, bool keepLast) {
        auto &onBus = bus_.devices();
        if (keepLast && onBus.size() <= 1) return;
        onBus.erase(onBus.begin() + static_cast<long>(random() % onBus.size()));
    }

    // A bus of `devices` (at most maxDevices as devices come and go), listed
    // twice unchanged and then through `rounds` of every kind of search with
    // a change of the bus after each.
    void runSeed(int seed, int devices, int maxDevices, int rounds);

    std::vector<uint8_t> reference_;
    int32_t blocks_ = 0, steps_ = 0;
};

// Numbers that share their first bytes with the bus's base and differ in the
// last ones, or now and then anywhere; alarm on some.
trelsim::DeviceSpec RandomDevice(std::mt19937 &random, uint64_t base) {
    trelsim::DeviceSpec device;
    device.rom[0] = kFamilies[random() % std::size(kFamilies)];
    const uint64_t serial = random() % 4 == 0 ? (uint64_t{random()} << 16 ^ random()) : base ^ uint64_t{random() & 0xFFFFu} << 32;
    for (int i = 0; i < 6; ++i) device.rom[1 + i] = static_cast<uint8_t>(serial >> (8 * i));
    device.rom[7] = testcommon::Crc8(std::vector<uint8_t>(device.rom.begin(), device.rom.begin() + 7));
    device.alarm = random() % 3 == 0;
    return device;
}

void RelistingPropertyTest::runSeed(int seed, int devices, int maxDevices, int rounds) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(devices) + " devices");
    std::mt19937 random(static_cast<unsigned>(seed));
    const uint64_t base = uint64_t{random()} << 16 ^ random();
    auto addDevice = [&] {
        if (bus_.devices().size() < static_cast<size_t>(maxDevices)) add(RandomDevice(random, base));
    };
    bus_.devices().clear();
    for (int i = 0; i < devices; ++i) addDevice();

    // An unchanged bus is relisted a pass per block, with no step.
    int found = 0;
    ASSERT_TRUE(listing(random, false, false, &found));
    blocks_ = steps_ = 0;
    int again = 0;
    ASSERT_TRUE(listing(random, false, false, &again));
    EXPECT_EQ(again, found);
    EXPECT_EQ(blocks_, found);
    EXPECT_EQ(steps_, 0);

    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(listing(random, false, true));
        ASSERT_TRUE(listing(random, true, random() % 2 == 0));
        ASSERT_TRUE(familySearch(random));
        ASSERT_TRUE(listing(random, false, false));
        // Devices that come and go while a listing runs: the passes after
        // such a change disagree with their prediction or their known prefix.
        ASSERT_TRUE(listing(random, false, false, nullptr, [&] {
            switch (random() % 8) {
                case 0:
                    removeRandomDevice(random, true);
                    break;
                case 1:
                    addDevice();
                    break;
                case 2:
                    removeNextBranch();
                    break;
                default:
                    break;
            }
        }));
        switch (random() % 4) {
            case 0:  // unchanged
                break;
            case 1:
                for (unsigned n = 1 + random() % 3; n > 0; --n) addDevice();
                break;
            case 2:
                for (unsigned n = 1 + random() % 3; n > 0 && bus_.devices().size() > 1; --n)
                    removeRandomDevice(random, true);
                break;
            default:  // a device gives way to a new one
                removeRandomDevice(random, false);
                addDevice();
                break;
        }
    }
}

TEST_F(RelistingPropertyTest, EveryResultAndStateByteAsStepByStep) {
    for (int seed = 0; seed < kSeeds; ++seed) {
        std::mt19937 sizes(static_cast<unsigned>(seed));
        runSeed(seed, 1 + static_cast<int>(sizes() % kMaxSmallBus), kMaxSmallBus, kRounds);
        if (HasFatalFailure()) return;
    }
}

TEST_F(RelistingPropertyTest, LargeBusesAsStepByStep) {
    int seed = kSeeds;
    for (const int devices : kLargeBuses) {
        runSeed(seed++, devices, devices + 3, kLargeBusRounds);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace nettest
