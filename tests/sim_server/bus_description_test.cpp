// Reading and writing the bus description.
#include "sim/bus_description.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sim/crc.h"
#include "sim/description_text.h"

namespace trelsim {
namespace {

// Reads a text that should hold exactly one device and returns its spec. ASSERT_EQ cannot be used
// in a function that returns a value, so a wrong count is recorded and the caller goes on; with no
// device it gets a default spec instead of an index past the end.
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

// Seven bytes are given, in lower case, and the parser has to supply the eighth.
TEST(BusDescriptionTest, FourteenDigitNumberGetsItsCrc) {
    const DeviceSpec deviceSpec = OnlyDevice(R"({"devices": [{"rom": "0c5a3b2c1d0e0f"}]})");
    const uint8_t number[7] = {0x0C, 0x5A, 0x3B, 0x2C, 0x1D, 0x0E, 0x0F};
    // The CRC starts at 0 and runs over the bytes in the order written. Taking it from Crc8Step
    // checks that the parser agrees with that function; the next test holds the literal B5 for the
    // same number.
    uint8_t crc = 0;
    for (uint8_t byte : number) crc = Crc8Step(crc, byte);
    EXPECT_EQ(deviceSpec.rom, (Rom{0x0C, 0x5A, 0x3B, 0x2C, 0x1D, 0x0E, 0x0F, crc}));
}

// With sixteen digits the last two are the check code, which has to match the seven bytes before
// it: B5 passes here, while BadFieldsAreNamed has 00 refused for the same number.
TEST(BusDescriptionTest, NumberGivenInFullKeepsItsCrc) {
    const DeviceSpec deviceSpec = OnlyDevice(R"({"devices": [{"rom": "0C5A3B2C1D0E0FB5"}]})");
    EXPECT_EQ(deviceSpec.rom[7], 0xB5);
}

// Reads the fields once, then saves the result and reads it again. The fractions used (0.25, 0.5,
// 1.5) are exact in a double, so EXPECT_EQ needs no tolerance.
TEST(BusDescriptionTest, EveryFieldIsRead) {
    const BusDescription description = ParseBusDescription(R"({
        "adapter": "powered-rts-low",
        "devices": [{"rom": "1D0000000000019D", "memory": "08AA", "status": "", "counters": {"12": 7},
                     "alarm": true,
                     "faults": {"leaveAfterSlots": 40, "copyPowerFailPrefix": 3, "unprogrammableMask": 16,
                                "unprogrammablePulses": -1}}],
        "faults": {"seed": 9, "flipRate": 0.25, "dropRate": 0.5},
        "latency": {"ms": 1.5, "jitter": 0.25, "seed": 4}})",
                                                           "bus.json");
    EXPECT_EQ(description.adapter, AdapterModel::PoweredRtsLow);
    // at() throws on an empty list, which fails the test instead of reading past the end. The
    // reference points into description and is used again after the second parse, so description
    // must stay unchanged until then.
    const DeviceDescription &device = description.devices.at(0);
    EXPECT_EQ(device.deviceSpec.memory, (std::vector<uint8_t>{0x08, 0xAA}));
    // JSON object keys are text, so the page number has to be converted; it is read as decimal,
    // giving page 12 and not 0x12.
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

    // The second parse must give back what the first one gave. Memory 08AA does not end in FF, so
    // the trimming of erased bytes on saving does not alter it.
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

TEST(BusDescriptionTest, ActiveAdapterOptionsRoundTrip) {
    const BusDescription description = ParseBusDescription(
        R"({"adapter": "active", "active": {"revision": 2, "programmingVoltage": true, "powerOnRate": 19200}})",
        "bus.json");
    EXPECT_EQ(description.adapter, AdapterModel::Active);
    EXPECT_EQ(description.active.revision, 2);
    EXPECT_TRUE(description.active.programmingVoltage);
    EXPECT_EQ(description.active.powerOnRate, 19200u);
    const BusDescription again = ParseBusDescription(FormatBusDescription(description), "saved.json");
    EXPECT_EQ(again.active, description.active);
    EXPECT_EQ(FormatBusDescription(ParseBusDescription(R"({"adapter": "active"})", "b")).find("\"active\":"),
              std::string::npos)
        << "the defaults are not written out";
}

// The numbers are latency, jitter and seed, in that order; with the latency alone, jitter is 0.
TEST(BusDescriptionTest, LatencyOptionTakesOneToThreeNumbers) {
    const ConverterLatency latency = ParseLatencyOption("16,0.5,7");
    EXPECT_EQ(latency.ms, 16.0);
    EXPECT_EQ(latency.jitterMs, 0.5);
    EXPECT_EQ(latency.seed, 7u);
    EXPECT_EQ(ParseLatencyOption("1").jitterMs, 0.0);
    // The first two hold no number, the third ends in an empty field and the fourth has one field
    // too many. The rest are numbers out of range: a latency of -1 or 1001, and a negative seed.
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
        {R"({"devices": [{"rom": "1D000000000001", "counters": {"x": 1}}]})", "devices[0].counters.x"},
        {R"({"devices": [{"rom": "0C5A3B2C1D0E0F", "faults": {"leaveAfter": 1}}]})", "devices[0].faults.leaveAfter"},
        {R"({"devices": [{"rom": "0C5A3B2C1D0E0F", "alarm": 1}]})", "devices[0].alarm"},
        {R"({"adapter": 3})", "adapter"},
        {R"({"active": {"revision": 3}})", "active: only with the adapter"},
        {R"({"adapter": "active", "active": {"revision": 8}})", "active.revision: out of range"},
        {R"({"adapter": "active", "active": {"powerOnRate": 4800}})", "active.powerOnRate"},
        {R"({"adapter": "active", "active": {"programmingVoltage": 1}})", "active.programmingVoltage"},
        {R"({"adapter": "active", "active": {"rate": 1}})", "active.rate"},
        {R"({"latency": {"ms": -1}})", "latency.ms"},
        {R"({"latency": {"jitter": "1"}})", "latency.jitter"},
        {R"({"latency": {"delay": 1}})", "latency.delay"},
        {R"([])", "bus"},
        // The CRC-8 of 0C5A3B2C1D0E0F is B5.
        {R"({"devices": [{"rom": "0C5A3B2C1D0E0F00"}]})", "devices[0].rom: 0C5A3B2C1D0E0F00: check code 00"},
        {R"({"devices": [{"rom": "00000000000000"}]})", "devices[0].rom: 0000000000000000: family code 00"},
        {R"({"devices": [{"rom": "0C5A3B2C1D0E0F"}, {"rom": "0C5A3B2C1D0E0FB5"}]})",
         "devices[1].rom: 0C5A3B2C1D0E0FB5 is also the number of devices[0]"},
        {R"({"devices": [{"rom": "0C5A3B2C1D0E0F", "rom": "0C5A3B2C1D0E0E"}]})", "devices[0].rom: given twice"},
        {R"({"adapter": "passive", "faults": {}, "adapter": "none"})", "adapter: given twice"},
        // Only memory type 6 has page counters; family 1D has 16 pages.
        {R"({"devices": [{"rom": "0C5A3B2C1D0E0F", "counters": {"12": 1}}]})", "devices[0].counters: family 0C"},
        {R"({"devices": [{"rom": "1D000000000001", "counters": {"16": 1}}]})", "devices[0].counters.16: past"},
        // 2^64-1 and 2^63 read as signed would be -1 and INT64_MIN.
        {R"({"devices": [{"rom": "0C5A3B2C1D0E0F", "faults": {"leaveAfterSlots": 18446744073709551615}}]})",
         "devices[0].faults.leaveAfterSlots: out of range"},
        {R"({"faults": {"seed": 9223372036854775808}})", "faults.seed: out of range"},
        {R"({"devices": [{"rom": "0C5A3B2C1D0E0F", "faults": {"copyPowerFailPrefix": 4294967296}}]})",
         "devices[0].faults.copyPowerFailPrefix: out of range"},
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

// Hostile texts: each is refused with a message of bounded length instead of
// crashing, hanging or echoing the text back whole.
TEST(BusDescriptionTest, HostileTextsAreRefusedBriefly) {
    // Far longer than the 200 characters a message may have, so echoing it whole would fail the
    // size check below.
    const std::string longText(100000, 'x');
    std::string nested;
    // Opens 80000 objects and closes none. The depth limit has to be reported before the missing
    // ends are, and before a recursive reader could run out of stack.
    for (int i = 0; i < 80000; ++i) nested += "{\"adapter\": ";
    // The message may stand anywhere in the error, unlike the prefixes above. The last text is
    // kMaxDescriptionBytes spaces plus 15 characters around them, so it is just over the limit.
    const struct {
        const char *name;
        std::string json;
        const char *message;
    } cases[] = {
        {"nested adapter", nested, "nested deeper than 8 levels"},
        {"nested arrays", R"({"devices": )" + std::string(80000, '['), "nested deeper than 8 levels"},
        {"long adapter name", R"({"adapter": ")" + longText + "\"}", "adapter: unknown adapter"},
        {"long bad hex", R"({"devices": [{"rom": "0C5A3B2C1D0E0F", "memory": "ZZ)" + longText + "\"}]}",
         "devices[0].memory: not hex"},
        {"long unknown key", "{\"" + longText + "\": 1}", "bus.xxxx"},
        {"long bad literal", R"({"adapter": t)" + longText, "not valid JSON"},
        {"too large", "{\"adapter\": \"" + std::string(kMaxDescriptionBytes, ' ') + "\"}", "larger than 16 MiB"},
    };
    for (const auto &c : cases) {
        try {
            ParseBusDescription(c.json, "bus.json");
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const DescriptionError &error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message.substr(0, 300);
            // Failure output is itself cut to 300 characters, so a parser that does echo the text
            // cannot flood the test log.
            EXPECT_LT(message.size(), 200u) << c.name << ": " << message.substr(0, 300);
        }
    }
}

// What is not a regular file is refused by what it is, without waiting on it.
TEST(BusDescriptionTest, FilesThatAreNoDescriptionAreNamed) {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char directory[] = "/tmp/bus-description-test.XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    // No process ever writes to this FIFO, so a plain blocking open for reading would hang the
    // test.
    const std::string fifo = std::string(directory) + "/fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char *kind;
    } cases[] = {{directory, "a directory"}, {fifo, "a FIFO"}, {"/dev/null", "a device file"}};
    for (const auto &c : cases) {
        try {
            LoadBusDescription(c.path);
            ADD_FAILURE() << c.path << " was accepted";
        } catch (const DescriptionError &error) {
            // The whole message is compared, for example "/dev/null: a device file, not a
            // description".
            EXPECT_EQ(std::string(error.what()), c.path + ": " + c.kind + ", not a description");
        }
    }
    ::unlink(fifo.c_str());
    ::rmdir(directory);
}

// Erased bytes (0xFF) at the end of memory and status memory are left out.
TEST(BusDescriptionTest, SavedMemoryLeavesOutItsErasedEnd) {
    BusDescription description;
    DeviceDescription device;
    device.deviceSpec = OnlyDevice(R"({"devices": [{"rom": "13665544332211"}]})");
    // Only the last two bytes go, giving 0FFFAA. The FF in the middle must stay, or AA would move
    // to another address.
    device.deviceSpec.memory = {0x0F, 0xFF, 0xAA, 0xFF, 0xFF};
    // Sixteen erased bytes leave nothing, and the key is then saved with empty text.
    device.deviceSpec.status = std::vector<uint8_t>(16, 0xFF);
    description.devices.push_back(device);
    // Read with the JSON library alone, so the check sees the saved text itself and not what
    // ParseBusDescription makes of it.
    const nlohmann::json saved = nlohmann::json::parse(FormatBusDescription(description));
    EXPECT_EQ(saved["devices"][0]["memory"], "0FFFAA");
    EXPECT_EQ(saved["devices"][0]["status"], "");
}

}  // namespace
}  // namespace trelsim
