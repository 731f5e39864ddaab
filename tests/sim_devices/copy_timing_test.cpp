// Copies take the time a device needs: the page changes only once it has
// passed, read slots before that stay high (busy), and a device powered from
// the bus line alone loses an EEPROM copy that does not run under the strong
// pull-up from its start to its end; such a copy starts when the pull-up
// comes on, however long the idle line waited for it. The bus clock runs on
// line time only.
#include <gtest/gtest.h>

#include "host.h"
#include "sim/bus_description.h"
#include "sim/families.h"

namespace trelsim::test {
namespace {

constexpr uint64_t kNvramCopyNs = 20000;
constexpr uint64_t kEepromCopyNs = 5000000;
constexpr uint64_t kSinglePageCopyNs = 10000000;
constexpr uint64_t kMs = 1000000;

ModelDevice &Model(Bus &bus) { return static_cast<ModelDevice &>(*bus.devices()[0]); }

Bytes FirstBytes(Bus &bus, std::size_t count) {
    const Bytes memory = Model(bus).snapshot().memory;
    return Bytes(memory.begin(), memory.begin() + count);
}

const Bytes kData = {0x11, 0x22, 0x33, 0x44};

// A bus on line time alone, with one device whose memory starts at 0x00.
struct CopyBus {
    explicit CopyBus(uint8_t family, bool busPowered = false) {
        bus.clock().countRealTime(false);
        deviceSpec = SpecFor(family);
        deviceSpec.memory = Bytes(DataMemorySize(family), 0x00);
        deviceSpec.busPowered = busPowered;
        bus.attach(MakeDevice(deviceSpec));
    }
    bool singlePage() const { return deviceSpec.rom[0] == 0x14; }

    // Writes kData to the scratchpad for page 0 and sends the copy command.
    void startCopy() {
        if (singlePage()) {
            Command(bus, deviceSpec.rom, Concat({{0x0F, 0x00}, kData}));
            Command(bus, deviceSpec.rom, {0x55, 0xA5});
            return;
        }
        Command(bus, deviceSpec.rom, Concat({{0x0F, 0x00, 0x00}, kData}));
        const uint8_t copy = LookupFamily(deviceSpec.rom[0]).memoryType == MemoryType::CounterPages ? 0x5A : 0x55;
        Command(bus, deviceSpec.rom, {copy, 0x00, 0x00, 0x03});
    }
    // The first data bytes as a memory read answers them now.
    Bytes readMemory() {
        const Bytes command = singlePage() ? Bytes{0xF0, 0x00} : Bytes{0xF0, 0x00, 0x00};
        return Tail(Command(bus, deviceSpec.rom, Concat({command, Reads(kData.size())})), command.size());
    }

    Bus bus;
    DeviceSpec deviceSpec;
};

struct TimedCopy {
    const char *name;
    uint8_t family;
    uint64_t copyNs;
    Bytes confirmation;  // the read slots right after the copy command, once it is done
};

const TimedCopy kTimedCopies[] = {
    {"type 1", 0x08, kNvramCopyNs, {0x00}},
    {"type 5", 0x14, kSinglePageCopyNs, {}},
    {"type 6", 0x18, kNvramCopyNs, {0xAA}},
    {"type 7", 0x23, kEepromCopyNs, {0xAA}},
    {"type 8", 0x21, kEepromCopyNs, {0xAA}},
};

TEST(CopyTiming, ThePageChangesOnlyWhenTheCopyTimeHasPassed) {
    for (const TimedCopy &c : kTimedCopies) {
        CopyBus bus(c.family);
        bus.startCopy();
        if (c.copyNs > kNvramCopyNs) {
            // The next slots come long before the copy is done: busy.
            if (!c.confirmation.empty()) {
                EXPECT_EQ(Transfer(bus.bus, Reads(1)), Reads(1)) << c.name;
            }
            EXPECT_EQ(FirstBytes(bus.bus, 4), Bytes(4, 0x00)) << c.name;
            bus.bus.clock().advance(c.copyNs / 2);
            EXPECT_EQ(FirstBytes(bus.bus, 4), Bytes(4, 0x00)) << c.name;
            bus.bus.clock().advance(c.copyNs);
        }
        if (!c.confirmation.empty()) {
            EXPECT_EQ(Transfer(bus.bus, Reads(1)), c.confirmation) << c.name;
        }
        EXPECT_EQ(FirstBytes(bus.bus, 4), kData) << c.name;
        EXPECT_EQ(bus.readMemory(), kData) << c.name;
    }
}

TEST(CopyTiming, AMemoryReadDuringACopyAnswersBusy) {
    CopyBus bus(0x14);
    bus.startCopy();
    EXPECT_EQ(bus.readMemory(), Reads(4));
    bus.bus.clock().advance(kSinglePageCopyNs);
    EXPECT_EQ(bus.readMemory(), kData);
}

// At overdrive speed a slot is shorter than an NVRAM copy: the first read
// slot is still busy, the next ones carry the confirmation's zero bits.
TEST(CopyTiming, ReadSlotsStayHighUntilTheCopyIsDone) {
    Bus bus;
    bus.clock().countRealTime(false);
    const DeviceSpec deviceSpec = SpecFor(0x0A);
    bus.attach(MakeDevice(deviceSpec));
    auto overdriveCommand = [&](const Bytes &out) {
        bus.setSpeed(Speed::Normal);
        bus.reset();
        bus.byte(0x69);
        bus.setSpeed(Speed::Overdrive);
        Transfer(bus, Bytes(deviceSpec.rom.begin(), deviceSpec.rom.end()));
        return Transfer(bus, out);
    };
    overdriveCommand(Concat({{0x0F, 0x00, 0x00}, kData}));
    EXPECT_EQ(Tail(overdriveCommand({0x55, 0x00, 0x00, 0x03, 0xFF}), 4), Bytes{0x01});
    EXPECT_EQ(FirstBytes(bus, 4), kData);
}

// What the host does after the copy command, for a device powered from the
// bus line alone.
enum class Host { PullupHeld, NoPullup, NoPullupButWaits, PullupEndsEarly, PullupAfterASlot, PullupLate, PullupLateEndsEarly };

struct PowerCase {
    const char *name;
    uint8_t family;
    Host host;
    bool lands;
};

const PowerCase kPowerCases[] = {
    {"type 7, pull-up from the start to the end", 0x23, Host::PullupHeld, true},
    {"type 7, no pull-up", 0x23, Host::NoPullup, false},
    {"type 7, no pull-up, the host just waits", 0x23, Host::NoPullupButWaits, false},
    {"type 7, pull-up off before the copy is done", 0x23, Host::PullupEndsEarly, false},
    {"type 7, pull-up only after a slot", 0x23, Host::PullupAfterASlot, false},
    {"type 7, pull-up late on an idle line, then held", 0x23, Host::PullupLate, true},
    {"type 7, pull-up late, off before the copy is done", 0x23, Host::PullupLateEndsEarly, false},
    {"type 8, pull-up held", 0x21, Host::PullupHeld, true},
    {"type 8, no pull-up", 0x21, Host::NoPullup, false},
    {"type 5, pull-up held", 0x14, Host::PullupHeld, true},
    {"type 5, no pull-up", 0x14, Host::NoPullupButWaits, false},
    {"type 5, pull-up late, then held", 0x14, Host::PullupLate, true},
    {"type 1 draws no current worth a pull-up", 0x08, Host::NoPullup, true},
    {"type 6 likewise", 0x18, Host::NoPullup, true},
};

TEST(CopyTiming, ABusPoweredDeviceCopiesOnlyUnderTheStrongPullup) {
    for (const PowerCase &c : kPowerCases) {
        CopyBus bus(c.family, true);
        bus.startCopy();
        auto pullupFor = [&bus](uint64_t ns) {
            bus.bus.setStrongPullup(true);
            bus.bus.clock().advance(ns);
            bus.bus.setStrongPullup(false);
        };
        switch (c.host) {
            case Host::PullupHeld:
                pullupFor(15 * kMs);
                break;
            case Host::NoPullup:
                Transfer(bus.bus, Reads(2));
                bus.bus.clock().advance(15 * kMs);
                break;
            case Host::NoPullupButWaits:
                bus.bus.clock().advance(15 * kMs);
                break;
            case Host::PullupEndsEarly:
                pullupFor(kMs);
                bus.bus.clock().advance(15 * kMs);
                break;
            case Host::PullupAfterASlot:
                Transfer(bus.bus, Reads(1));
                pullupFor(15 * kMs);
                break;
            case Host::PullupLate:
                // Later than the copy would take, as a slow host might switch.
                bus.bus.clock().advance(15 * kMs);
                pullupFor(15 * kMs);
                break;
            case Host::PullupLateEndsEarly:
                bus.bus.clock().advance(15 * kMs);
                pullupFor(kEepromCopyNs - 1);
                break;
        }
        EXPECT_EQ(FirstBytes(bus.bus, 4), c.lands ? kData : Bytes(4, 0x00)) << c.name;
        EXPECT_EQ(bus.readMemory(), c.lands ? kData : Bytes(4, 0x00)) << c.name;
    }
}

// A lost copy leaves the device silent until the next reset: no confirmation.
TEST(CopyTiming, ALostCopyIsNotConfirmed) {
    CopyBus bus(0x23, true);
    bus.startCopy();
    bus.bus.clock().advance(15 * kMs);
    EXPECT_EQ(Transfer(bus.bus, Reads(2)), Reads(2));
}

TEST(CopyTiming, BusPoweredIsReadFromTheDescriptionAndWrittenBack) {
    const BusDescription description = ParseBusDescription(
        R"({"devices": [{"rom": "23000000000001", "busPowered": true}, {"rom": "23000000000002"}]})", "test");
    EXPECT_TRUE(description.devices[0].deviceSpec.busPowered);
    EXPECT_FALSE(description.devices[1].deviceSpec.busPowered);
    const BusDescription again = ParseBusDescription(FormatBusDescription(description), "saved");
    EXPECT_TRUE(again.devices[0].deviceSpec.busPowered);
    EXPECT_FALSE(again.devices[1].deviceSpec.busPowered);
    EXPECT_THROW(ParseBusDescription(R"({"devices": [{"rom": "23000000000001", "busPowered": 1}]})", "test"),
                 DescriptionError);
}

}  // namespace
}  // namespace trelsim::test
