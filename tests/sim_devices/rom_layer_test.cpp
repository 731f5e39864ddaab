// The ROM layer every device shares: presence, number read, selection,
// search, conditional search and overdrive selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "host.h"

namespace trelsim::test {
namespace {

// A host-side search over the whole tree: at each discrepancy it takes 0
// first and comes back for the 1 branch on a later pass.
std::vector<Rom> SearchAll(Bus &bus, uint8_t command) {
    std::vector<Rom> found;
    // Bit positions count from 1, so 0 matches none of them and the first pass takes the 0 branch
    // at each discrepancy.
    int lastDiscrepancy = 0;
    // The number is kept from pass to pass, since the next pass follows its bits up to the last
    // discrepancy.
    Rom rom{};
    do {
        if (!bus.reset()) break;
        bus.byte(command);
        // Ends the pass as the highest position where a discrepancy was answered with 0, which is
        // where the next pass has to turn to 1.
        int lastZero = 0;
        for (int n = 1; n <= 64; ++n) {
            // The devices still taking part send their bit and then its complement, and a 0 from
            // one of them wins on the line. Reading 0 and 0 means that both values are present,
            // while 1 and 1 means that nobody answered.
            const int a = bus.slot(1), b = bus.slot(1);
            // An alarm search with no alarmed device leaves here at the first bit, before a number
            // is stored.
            if (a == 1 && b == 1) return found;
            int direction = a;
            if (a == 0 && b == 0) {
                const int previous = (rom[(n - 1) / 8] >> ((n - 1) % 8)) & 1;
                // Below the last discrepancy the earlier path is repeated, at it the 1 branch is
                // taken, and beyond it 0 comes first again. If family codes 0x01 and 0x81 are the
                // only difference met, the split is at n = 8: pass one takes 0 and leaves lastZero
                // at 8, pass two takes 1 there, leaves it at 0 and ends the loop.
                direction = n < lastDiscrepancy ? previous : (n == lastDiscrepancy ? 1 : 0);
                if (direction == 0) lastZero = n;
            }
            const uint8_t mask = static_cast<uint8_t>(1 << ((n - 1) % 8));
            // The bit is cleared as well as set, because `rom` still holds the number from the
            // pass before.
            rom[(n - 1) / 8] = static_cast<uint8_t>(direction ? rom[(n - 1) / 8] | mask : rom[(n - 1) / 8] & ~mask);
            // Writing the chosen bit makes the devices with the other value drop out until the
            // next reset.
            bus.slot(direction);
        }
        found.push_back(rom);
        lastDiscrepancy = lastZero;
    } while (lastDiscrepancy != 0);
    return found;
}

Bytes RomBytes(const Rom &rom) { return Bytes(rom.begin(), rom.end()); }

TEST(RomLayer, PresenceOnlyWithDevices) {
    Bus bus;
    EXPECT_FALSE(bus.reset());
    bus.attach(MakeDevice(SpecFor(0x01)));
    EXPECT_TRUE(bus.reset());
    // Both resets are counted, but only the one after attaching a device got a presence pulse.
    EXPECT_EQ(bus.events().resets, 2u);
    EXPECT_EQ(bus.events().presences, 1u);
}

TEST(RomLayer, SearchFindsEveryDeviceAndAlarmSearchOnlyAlarmed) {
    Bus bus;
    // Numbers that share long prefixes as well as ones that differ early.
    const std::vector<DeviceSpec> specs = {SpecFor(0x01, 0x00), SpecFor(0x01, 0x01), SpecFor(0x01, 0x80), SpecFor(0x81, 0x00),
                                           SpecFor(0x0C, 0x55), SpecFor(0x23, 0xAA)};
    std::set<Rom> all, alarmed;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        DeviceSpec deviceSpec = specs[i];
        // Odd indices are alarmed, which makes three of the six devices.
        deviceSpec.alarm = i % 2 == 1;
        all.insert(deviceSpec.rom);
        if (deviceSpec.alarm) alarmed.insert(deviceSpec.rom);
        bus.attach(MakeDevice(deviceSpec));
    }
    const std::vector<Rom> found = SearchAll(bus, 0xF0);
    EXPECT_EQ(std::set<Rom>(found.begin(), found.end()), all);
    // The set comparison would hide a device that was found twice, so the count is checked as
    // well.
    EXPECT_EQ(found.size(), all.size());
    const std::vector<Rom> foundAlarmed = SearchAll(bus, 0xEC);
    EXPECT_EQ(std::set<Rom>(foundAlarmed.begin(), foundAlarmed.end()), alarmed);

    // Device 0 was attached without an alarm, so raising it now must add exactly one to the alarm
    // search.
    static_cast<ModelDevice &>(*bus.devices()[0]).setAlarm(true);
    EXPECT_EQ(SearchAll(bus, 0xEC).size(), alarmed.size() + 1);
}

TEST(RomLayer, AlarmSearchWithoutAlarmsReadsNothing) {
    Bus bus;
    bus.attach(MakeDevice(SpecFor(0x10)));
    EXPECT_TRUE(SearchAll(bus, 0xEC).empty());
}

// A type 1 device whose memory starts with a marker byte shows which device
// took the memory command.
DeviceSpec MarkedNvram(uint8_t serial, uint8_t marker) {
    DeviceSpec deviceSpec = SpecFor(0x08, serial);
    deviceSpec.memory = {marker, 0x00};
    return deviceSpec;
}

TEST(RomLayer, ReadNumberAloneSelectsTheDevice) {
    Bus bus;
    const DeviceSpec deviceSpec = MarkedNvram(7, 0x3C);
    bus.attach(MakeDevice(deviceSpec));
    ASSERT_TRUE(bus.reset());
    // There is no reset between the number and the memory command: reading the number must itself
    // leave the device selected.
    const Bytes reply = Transfer(bus, Concat({{0x33}, Reads(8), {0xF0, 0x00, 0x00}, Reads(1)}));
    // Byte 0 is the echo of 0x33, so the number fills bytes 1 to 8.
    EXPECT_EQ(Bytes(reply.begin() + 1, reply.begin() + 9), RomBytes(deviceSpec.rom));
    EXPECT_EQ(reply.back(), 0x3C);
}

TEST(RomLayer, MatchSelectsOneDeviceAndSkipSelectsAll) {
    Bus bus;
    // The markers are chosen so that their AND, 0x33, differs from both, which tells two devices
    // answering together from either one alone.
    const DeviceSpec first = MarkedNvram(1, 0xF3), second = MarkedNvram(2, 0x3F);
    bus.attach(MakeDevice(first));
    bus.attach(MakeDevice(second));
    const Bytes read = {0xF0, 0x00, 0x00, 0xFF};
    EXPECT_EQ(Command(bus, first.rom, read).back(), 0xF3);
    EXPECT_EQ(Command(bus, second.rom, read).back(), 0x3F);
    bus.reset();
    EXPECT_EQ(Transfer(bus, Concat({{0xCC}, read})).back(), 0xF3 & 0x3F);  // both answer at once
    const Rom absent = SpecFor(0x08, 3).rom;
    EXPECT_EQ(Command(bus, absent, read).back(), 0xFF);
}

TEST(RomLayer, UnknownCommandsLeaveTheDeviceSilentUntilReset) {
    struct Case {
        const char *name;
        Bytes afterReset;
    };
    // The marker is 0x00 so that an answer cannot be mistaken for the 0xFF of a silent device.
    const DeviceSpec deviceSpec = MarkedNvram(1, 0x00);
    const Bytes selectCommand = Concat({{0x55}, RomBytes(deviceSpec.rom)});
    const Case cases[] = {
        {"unknown ROM command", {0x96}},
        {"unknown memory command", Concat({selectCommand, {0x77}})},
        {"overdrive select on a family without overdrive", Concat({{0x69}, RomBytes(deviceSpec.rom)})},
    };
    for (const Case &c : cases) {
        Bus bus;
        bus.attach(MakeDevice(deviceSpec));
        bus.reset();
        Transfer(bus, c.afterReset);
        // This goes out without a reset, so the device must ignore even a valid read command and
        // leave the host's bytes unchanged. The Command call after it starts with a reset and must
        // get the marker again.
        EXPECT_EQ(Transfer(bus, Concat({{0xF0, 0x00, 0x00}, Reads(2)})), Bytes({0xF0, 0x00, 0x00, 0xFF, 0xFF})) << c.name;
        EXPECT_EQ(Command(bus, deviceSpec.rom, {0xF0, 0x00, 0x00, 0xFF}).back(), 0x00) << c.name;
    }
}

TEST(RomLayer, OverdriveSelectionHoldsUntilANormalSpeedReset) {
    Bus bus;
    const DeviceSpec fast = SpecFor(0x0C, 1), other = SpecFor(0x0C, 2), slow = SpecFor(0x08, 3);
    bus.attach(MakeDevice(fast));
    bus.attach(MakeDevice(other));
    bus.attach(MakeDevice(slow));
    ASSERT_TRUE(bus.reset());
    // The command byte goes out at normal speed and the number after it at overdrive speed, so the
    // speed has to change between the two.
    bus.byte(0x69);
    bus.setSpeed(Speed::Overdrive);
    Transfer(bus, RomBytes(fast.rom));

    // Only the matched device answers at overdrive speed, alone on the bus.
    ASSERT_TRUE(bus.reset());
    // Several devices answering would give the AND of their numbers, so reading this one unchanged
    // shows that the others kept out.
    EXPECT_EQ(Tail(Transfer(bus, Concat({{0x33}, Reads(8)})), 1), RomBytes(fast.rom));

    // A normal-speed reset brings it back with the others.
    bus.setSpeed(Speed::Normal);
    ASSERT_TRUE(bus.reset());
    bus.setSpeed(Speed::Overdrive);
    // No presence at overdrive speed means that the matched device really went back, not merely
    // that it answered the normal-speed reset.
    EXPECT_FALSE(bus.reset());
}

TEST(RomLayer, OverdriveSelectionOfAnotherNumberLeavesTheDeviceAtNormalSpeed) {
    Bus bus;
    const DeviceSpec device = SpecFor(0x0C, 1);
    bus.attach(MakeDevice(device));
    bus.reset();
    bus.byte(0x69);
    bus.setSpeed(Speed::Overdrive);
    Transfer(bus, RomBytes(SpecFor(0x0C, 9).rom));
    // The number sent carries serial byte 9, so the device must not have followed to overdrive
    // speed and gives no presence there.
    EXPECT_FALSE(bus.reset());
    bus.setSpeed(Speed::Normal);
    ASSERT_TRUE(bus.reset());
    EXPECT_EQ(Tail(Transfer(bus, Concat({{0x33}, Reads(8)})), 1), RomBytes(device.rom));
}

TEST(RomLayer, HoldingTheLineLowResetsEveryDevice) {
    Bus bus;
    bus.attach(MakeDevice(SpecFor(0x01)));
    bus.reset();
    bus.byte(0x96);  // now silent
    bus.holdLow(480);
    // bus.reset() is not called after the unknown command, so getting the family code 0x01 instead
    // of 0xFF shows that the low time alone brought the device back.
    EXPECT_EQ(Tail(Transfer(bus, Concat({{0x33}, Reads(1)})), 1), Bytes({0x01}));
}

}  // namespace
}  // namespace trelsim::test
