// Reading and writing the bus description.
#include "sim/bus_description.h"

#include <gtest/gtest.h>

#include "sim/crc.h"

namespace trelsim {
namespace {

DeviceSpec OnlyDevice(const std::string &json) {
    const BusDescription description = ParseBusDescription(json, "bus.json");
    EXPECT_EQ(description.devices.size(), 1u);
    return description.devices.empty() ? DeviceSpec{} : description.devices[0].deviceSpec;
}

TEST(BusDescriptionTest, EmptyDescriptionIsAPassiveAdapterWithoutDevices) {
    const BusDescription description = ParseBusDescription("{}", "bus.json");
    EXPECT_EQ(description.adapter, AdapterModel::Passive);
    EXPECT_TRUE(description.devices.empty());
    EXPECT_EQ(description.echoFaults.flipRate, 0.0);
}

TEST(BusDescriptionTest, FourteenDigitNumberGetsItsCrc) {
    const DeviceSpec deviceSpec = OnlyDevice(R"({"devices": [{"rom": "0c5a3b2c1d0e0f"}]})");
    const uint8_t number[7] = {0x0C, 0x5A, 0x3B, 0x2C, 0x1D, 0x0E, 0x0F};
    uint8_t crc = 0;
    for (uint8_t byte : number) crc = Crc8Step(crc, byte);
    EXPECT_EQ(deviceSpec.rom, (Rom{0x0C, 0x5A, 0x3B, 0x2C, 0x1D, 0x0E, 0x0F, crc}));
}

TEST(BusDescriptionTest, WrongCrcGivenInFullIsKept) {
    const DeviceSpec deviceSpec = OnlyDevice(R"({"devices": [{"rom": "0C5A3B2C1D0E0F00"}]})");
    EXPECT_EQ(deviceSpec.rom[7], 0x00);
}

TEST(BusDescriptionTest, EveryFieldIsRead) {
    const BusDescription description = ParseBusDescription(R"({
        "adapter": "powered-rts-low",
        "devices": [{"rom": "1D00000000000100", "memory": "08AA", "status": "", "counters": {"12": 7},
                     "alarm": true,
                     "faults": {"leaveAfterSlots": 40, "copyPowerFailPrefix": 3, "unprogrammableMask": 16,
                                "unprogrammablePulses": -1}}],
        "faults": {"seed": 9, "flipRate": 0.25, "dropRate": 0.5},
        "latency": {"ms": 1.5, "jitter": 0.25, "seed": 4}})",
                                                           "bus.json");
    EXPECT_EQ(description.adapter, AdapterModel::PoweredRtsLow);
    const DeviceDescription &device = description.devices.at(0);
    EXPECT_EQ(device.deviceSpec.memory, (std::vector<uint8_t>{0x08, 0xAA}));
    EXPECT_EQ(device.deviceSpec.counters, (std::map<uint8_t, uint32_t>{{12, 7}}));
    EXPECT_TRUE(device.deviceSpec.alarm);
    EXPECT_EQ(device.faults.leaveAfterSlots, 40);
    EXPECT_EQ(device.faults.copyPowerFailPrefix, 3);
    EXPECT_EQ(device.faults.unprogrammableMask, 16);
    EXPECT_EQ(device.faults.unprogrammablePulses, -1);
    EXPECT_EQ(description.echoFaults.seed, 9u);
    EXPECT_EQ(description.echoFaults.flipRate, 0.25);
    EXPECT_EQ(description.echoFaults.dropRate, 0.5);
    EXPECT_EQ(description.latency.ms, 1.5);
    EXPECT_EQ(description.latency.jitterMs, 0.25);
    EXPECT_EQ(description.latency.seed, 4u);

    const BusDescription again = ParseBusDescription(FormatBusDescription(description), "saved.json");
    EXPECT_EQ(again.adapter, description.adapter);
    EXPECT_EQ(again.devices.at(0).deviceSpec.rom, device.deviceSpec.rom);
    EXPECT_EQ(again.devices.at(0).deviceSpec.memory, device.deviceSpec.memory);
    EXPECT_EQ(again.devices.at(0).deviceSpec.counters, device.deviceSpec.counters);
    EXPECT_EQ(again.devices.at(0).faults.unprogrammableMask, 16);
    EXPECT_EQ(again.echoFaults.dropRate, 0.5);
    EXPECT_EQ(again.latency.ms, 1.5);
    EXPECT_EQ(again.latency.jitterMs, 0.25);
    EXPECT_EQ(again.latency.seed, 4u);
}

TEST(BusDescriptionTest, LatencyOptionTakesOneToThreeNumbers) {
    const LatencySpec latency = ParseLatencyOption("16,0.5,7");
    EXPECT_EQ(latency.ms, 16.0);
    EXPECT_EQ(latency.jitterMs, 0.5);
    EXPECT_EQ(latency.seed, 7u);
    EXPECT_EQ(ParseLatencyOption("1").jitterMs, 0.0);
    for (const char *bad : {"", "x", "1,", "1,2,3,4", "-1", "1001", "1,2,-3"})
        EXPECT_THROW(ParseLatencyOption(bad), DescriptionError) << bad;
}

TEST(BusDescriptionTest, BadFieldsAreNamed) {
    const struct {
        const char *json;
        const char *field;
    } cases[] = {
        {R"({"devices": [{"memory": "00"}]})", "devices[0].rom: missing"},
        {R"({"devices": [{"rom": "0C5A3B2C1D0E0F", "memory": "0"}]})", "devices[0].memory"},
        {R"({"devices": [{"rom": "0C5A3B2C1D0E0F", "counters": {"x": 1}}]})", "devices[0].counters.x"},
        {R"({"devices": [{"rom": "0C5A3B2C1D0E0F", "faults": {"leaveAfter": 1}}]})", "devices[0].faults.leaveAfter"},
        {R"({"devices": [{"rom": "0C5A3B2C1D0E0F", "alarm": 1}]})", "devices[0].alarm"},
        {R"({"adapter": 3})", "adapter"},
        {R"({"latency": {"ms": -1}})", "latency.ms"},
        {R"({"latency": {"jitter": "1"}})", "latency.jitter"},
        {R"({"latency": {"delay": 1}})", "latency.delay"},
        {R"([])", "bus"},
    };
    for (const auto &c : cases) {
        try {
            ParseBusDescription(c.json, "bus.json");
            ADD_FAILURE() << c.json << " was accepted";
        } catch (const DescriptionError &error) {
            EXPECT_EQ(std::string(error.what()).rfind(std::string("bus.json: ") + c.field, 0), 0u) << error.what();
        }
    }
}

}  // namespace
}  // namespace trelsim
