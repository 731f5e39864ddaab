// Faults injected into a device model.
#include <gtest/gtest.h>

#include "host.h"

namespace trelsim::test {
namespace {

// Sets faults on a simulated device and checks what the host then reads and what the device's
// memory holds. Model reaches the first device on the bus, so a test attaches its device before
// calling it. Order matters: a copy fault is set between the scratchpad write and the copy
// command, a programming fault before the pulse it spoils.
ModelDevice &Model(Bus &bus) { return static_cast<ModelDevice &>(*bus.devices()[0]); }

TEST(DeviceFaults, DeviceLeavesTheBusAfterItsSlots) {
    Bus bus;
    DeviceSpec deviceSpec = SpecFor(0x08);
    deviceSpec.memory = Bytes(128, 0x00);
    bus.attach(MakeDevice(deviceSpec));
    Command(bus, deviceSpec.rom, {0xF0, 0x00, 0x00});
    // Set after the command, so that only the read slots count. The memory is all zeros: bits 0 to
    // 3 are driven low, the other four slots stay high, which reads as 0xF0.
    Model(bus).faults().leaveAfterSlots = 4;
    EXPECT_EQ(bus.byte(0xFF), 0xF0);  // four bits still driven, then nothing
    EXPECT_FALSE(bus.reset());
    // -1 turns the fault off, and the device answers resets again.
    Model(bus).faults().leaveAfterSlots = -1;
    EXPECT_TRUE(bus.reset());
}

TEST(DeviceFaults, PowerFailureDuringACopyLandsOnlyAPrefix) {
    struct Case {
        const char *name;
        uint8_t family;
        int prefix;
    } const cases[] = {
        {"type 1, nothing lands", 0x08, 0},
        {"type 1, two bytes land", 0x08, 2},
        {"type 6, three bytes land", 0x1C, 3},
        {"type 7, nothing lands", 0x23, 0},
    };
    const Bytes data = {0x11, 0x22, 0x33, 0x44};
    for (const Case &c : cases) {
        Bus bus;
        DeviceSpec deviceSpec = SpecFor(c.family);
        deviceSpec.memory = Bytes(DataMemorySize(c.family), 0x00);
        bus.attach(MakeDevice(deviceSpec));
        const uint8_t copy = c.family == 0x1C ? 0x5A : 0x55;
        Command(bus, deviceSpec.rom, Concat({{0x0F, 0x00, 0x00}, data}));
        Model(bus).faults().copyPowerFailPrefix = c.prefix;

        // The read slots after the failed copy stay high: no confirmation comes.
        EXPECT_EQ(Tail(Command(bus, deviceSpec.rom, {copy, 0x00, 0x00, 0x03, 0xFF}), 4), Reads(1)) << c.name;
        Bytes expected(4, 0x00);
        // A prefix of 2 gives 0x11, 0x22, 0x00, 0x00.
        std::copy(data.begin(), data.begin() + c.prefix, expected.begin());
        const Bytes memory = Model(bus).snapshot().memory;
        EXPECT_EQ(Bytes(memory.begin(), memory.begin() + 4), expected) << c.name;
        EXPECT_EQ(Model(bus).snapshot().counters.size(), 0u) << c.name;

        // The fault is used up: the next copy lands everything.
        Command(bus, deviceSpec.rom, {copy, 0x00, 0x00, 0x03});
        bus.clock().advance(5000000);  // the longest copy among the cases
        EXPECT_NE(Transfer(bus, Reads(1)), Reads(1)) << c.name;
        EXPECT_EQ(Tail(Command(bus, deviceSpec.rom, Concat({{0xF0, 0x00, 0x00}, Reads(4)})), 3), data) << c.name;
    }
}

TEST(DeviceFaults, PowerFailureDuringASinglePageCopy) {
    Bus bus;
    DeviceSpec deviceSpec = SpecFor(0x14);
    deviceSpec.memory = Bytes(32, 0x00);
    bus.attach(MakeDevice(deviceSpec));
    Command(bus, deviceSpec.rom, Concat({{0x0F, 0x00}, Bytes(32, 0x77)}));
    Model(bus).faults().copyPowerFailPrefix = 5;
    Command(bus, deviceSpec.rom, {0x55, 0xA5});
    // The clock is not advanced first: the failed copy is already over, so the read gives memory,
    // five new bytes and 27 old ones.
    EXPECT_EQ(Tail(Command(bus, deviceSpec.rom, Concat({{0xF0, 0x00}, Reads(32)})), 2),
              Concat({Bytes(5, 0x77), Bytes(27, 0x00)}));
}

TEST(DeviceFaults, PulsesThatLeaveBitsUnprogrammed) {
    struct Case {
        const char *name;
        int faultyPulses;
        uint8_t afterFirst, afterSecond;
    } const cases[] = {
        {"first pulse only", 1, 0x81, 0x00},
        {"every pulse", -1, 0x81, 0x81},
        {"no pulse", 0, 0x00, 0x00},
    };
    for (const Case &c : cases) {
        Bus bus;
        const DeviceSpec deviceSpec = SpecFor(0x0B);
        bus.attach(MakeDevice(deviceSpec));
        Model(bus).faults().unprogrammableMask = 0x81;
        // Counts the pulses that are spoiled; -1 spoils them without limit.
        Model(bus).faults().unprogrammablePulses = c.faultyPulses;
        // Both rounds use the same device, so the second shows whether the fault has been used up.
        // With a count of 1, the bits of 0x81 survive the first pulse and are cleared by the
        // second.
        for (uint8_t expected : {c.afterFirst, c.afterSecond}) {
            // Programs 0x00 at address 0x0010, low byte first; the two 0xFF bytes read the check
            // code before the pulse.
            Command(bus, deviceSpec.rom, {0x0F, 0x10, 0x00, 0x00, 0xFF, 0xFF});
            bus.programPulse();
            EXPECT_EQ(bus.byte(0xFF), expected) << c.name;
        }
    }
}

}  // namespace
}  // namespace trelsim::test
