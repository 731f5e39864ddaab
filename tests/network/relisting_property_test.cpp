// The speculative relisting of the default search against the pass step by
// step: over seeded random buses of 1 to 64 devices whose numbers mostly
// differ late, with devices added, removed and swapped between listings, and
// with alarm searches, family searches and skipped families, every result and
// every byte of the state buffer must be what the step-by-step search gives.
//
// Each call runs twice on the same bus: with relisting on one buffer, with it
// off on another; the two buffers bind the same port.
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
constexpr int kMaxDevices = 64;
constexpr uint8_t kFamilies[] = {0x01, 0x0C, 0x13, 0x10};

class RelistingPropertyTest : public SlotBusTest {
  protected:
    void SetUp() override {
        SlotBusTest::SetUp();
        reference_.assign(RAVO_STATE_SIZE_WITH_JOBS, 0);
    }
    void TearDown() override {
        ravo::SetRelistingForTests(true);
        SlotBusTest::TearDown();
    }

    // The call with relisting and without; false (with a failure added) when
    // the results or the buffers differ. blocks_ and steps_ count the block
    // transfers and search steps of the call with relisting.
    bool both(const char *what, const std::function<int32_t(void *)> &call, int32_t *result = nullptr) {
        const int32_t blocks = calls("RavoBlockStream"), steps = calls("RavoSearch");
        ravo::SetRelistingForTests(true);
        const int32_t relisted = call(state());
        blocks_ += calls("RavoBlockStream") - blocks;
        steps_ += calls("RavoSearch") - steps;
        ravo::SetRelistingForTests(false);
        const int32_t stepped = call(reference_.data());
        ravo::SetRelistingForTests(true);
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
    // rest of a family now and then; the number of devices found.
    bool listing(std::mt19937 &random, bool alarm, bool skipFamilies, int *found = nullptr) {
        int32_t r = 0;
        if (!both(alarm ? "first alarm" : "first", [&](void *s) {
                return alarm ? RavoFirstAlarm(handle_, s) : RavoFirst(handle_, s);
            }, &r))
            return false;
        int count = 0;
        for (int guard = 0; r == 1 && guard <= 2 * kMaxDevices; ++guard) {
            ++count;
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

    std::vector<uint8_t> reference_;
    int32_t blocks_ = 0, steps_ = 0;
};

// Numbers that share their first bytes with the bus's base and differ in the
// last ones, or now and then anywhere; alarm on some.
trelsim::DeviceSpec RandomDevice(std::mt19937 &random, uint64_t base) {
    trelsim::DeviceSpec device;
    device.rom[0] = kFamilies[random() % std::size(kFamilies)];
    const uint64_t serial = random() % 4 == 0 ? (uint64_t{random()} << 16 ^ random()) : base ^ uint64_t{random() & 0xFFFu} << 36;
    for (int i = 0; i < 6; ++i) device.rom[1 + i] = static_cast<uint8_t>(serial >> (8 * i));
    device.rom[7] = testcommon::Crc8(std::vector<uint8_t>(device.rom.begin(), device.rom.begin() + 7));
    device.alarm = random() % 3 == 0;
    return device;
}

TEST_F(RelistingPropertyTest, EveryResultAndStateByteAsStepByStep) {
    for (int seed = 0; seed < kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(static_cast<unsigned>(seed));
        const uint64_t base = uint64_t{random()} << 16 ^ random();
        auto addDevice = [&] {
            if (bus_.devices().size() < kMaxDevices) add(RandomDevice(random, base));
        };
        bus_.devices().clear();
        const int devices = 1 + static_cast<int>(random() % kMaxDevices);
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

        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(listing(random, false, true));
            ASSERT_TRUE(listing(random, true, random() % 2 == 0));
            ASSERT_TRUE(familySearch(random));
            ASSERT_TRUE(listing(random, false, false));
            auto &onBus = bus_.devices();
            switch (random() % 4) {
                case 0:  // unchanged
                    break;
                case 1:
                    for (unsigned n = 1 + random() % 3; n > 0; --n) addDevice();
                    break;
                case 2:
                    for (unsigned n = 1 + random() % 3; n > 0 && onBus.size() > 1; --n)
                        onBus.erase(onBus.begin() + static_cast<long>(random() % onBus.size()));
                    break;
                default:  // a device gives way to a new one
                    onBus.erase(onBus.begin() + static_cast<long>(random() % onBus.size()));
                    addDevice();
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace nettest
