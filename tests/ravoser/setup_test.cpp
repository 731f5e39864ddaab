// Setting a port up and identifying the adapter on it.
#include <cstring>

#include "driver_fixture.h"

using namespace ravo::ser;

namespace {

struct AdapterCase {
    const char *name;
    fake::Adapter adapter;
    int16_t setup;  // result of the set-up of the session start
    int16_t kind;
    uint16_t variant;
    const char *text;
};

// The expected rows, written out as the adapter table gives them.
const AdapterCase kAdapters[] = {
    {"passive", fake::Adapter::Passive, 1, 0, 0, "SERPAS,SERCAB,com"},
    {"programmer", fake::Adapter::Programmer, 1, 0, 1, "SERPROG,,com"},
    {"powered", fake::Adapter::Powered, 1, 1, 0, "TRAVEK PX3, TRAVEK PX4, com"},
    {"powered_rts_low", fake::Adapter::PoweredRtsLow, 1, 1, 0, "TRAVEK PX2, ,com"},
};

void PrintTo(const AdapterCase &c, std::ostream *out) { *out << c.name; }

class AdapterTest : public DriverTest, public ::testing::WithParamInterface<AdapterCase> {};

}  // namespace

TEST_P(AdapterTest, SetUpFindsKindAndSpecReportsVariant) {
    const AdapterCase &c = GetParam();
    port().adapter = c.adapter;
    const int32_t session = StartSession(kPort, kPortType);
    ASSERT_NE(session, 0);
    EXPECT_EQ(PortSetup(session), 1);
    EXPECT_EQ(BusStateOf(kPort).adapterKind, c.kind);
    EXPECT_EQ(ravo::ser::Setup(session), c.setup);

    RavoAdapterRecord record;
    std::memset(&record, 0xAA, sizeof record);
    EXPECT_EQ(GetAdapterSpec(session, &record), 1);
    EXPECT_EQ(record.zero, 0);
    EXPECT_EQ(record.kind, c.kind);
    EXPECT_EQ(record.variant, c.variant);
    EXPECT_STREQ(record.text, c.text);
    for (uint8_t b : record.reserved) ASSERT_EQ(b, 0xAA) << "a byte the record does not list was written";
    // Normal level of the kind: kind 0 with DTR and RTS up, kind 1 with RTS dropped.
    EXPECT_EQ(port().dtr, 1);
    EXPECT_EQ(port().rts, c.kind == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Models, AdapterTest, ::testing::ValuesIn(kAdapters),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DriverTest, NoAdapterLeavesThePortClosedAndNotSetUp) {
    port().adapter = fake::Adapter::None;
    const int32_t session = StartSession(kPort, kPortType);
    ASSERT_NE(session, 0);
    EXPECT_EQ(PortSetup(session), 0);
    EXPECT_FALSE(port().open);
    EXPECT_EQ(ravo::ser::Setup(session), 3);
    RavoAdapterRecord record{};
    EXPECT_EQ(GetAdapterSpec(session, &record), RAVO_E_PORT);
}

TEST_F(DriverTest, SetUpOfASetUpPortTouchesNothing) {
    const int32_t session = StartSetUp();
    const int purges = port().purges;
    EXPECT_EQ(ravo::ser::Setup(session), 1);
    EXPECT_TRUE(port().writes.empty());
    EXPECT_EQ(port().purges, purges);
}

TEST_F(DriverTest, SetUpReportsAFinalResetWithoutEcho) {
    const int32_t session = StartSetUp();
    ASSERT_EQ(Close(session), 1);
    // The set-up's reads: echo check, first reset, echo check, final reset
    // (no usable echo), then an echo check that reads nothing (and its retry).
    port().resetEchoes = {0xF0, 0xD0};
    port().readLimits = {10, 1, 10, 1, 0, 0};
    EXPECT_EQ(ravo::ser::Setup(session), 2);
    EXPECT_EQ(PortSetup(session), 1);
}

TEST_F(DriverTest, DeviceOnTheBusGivesVariant2WithoutTouchingRts) {
    const int32_t session = StartSetUp();
    port().devicePresent = true;
    // A device answers the read-number command: its first bit is 0.
    port().deviceBits = std::deque<int>(8, 1);
    port().deviceBits.push_back(0);
    const int changes = port().modemChanges;
    RavoAdapterRecord record{};
    EXPECT_EQ(GetAdapterSpec(session, &record), 1);
    EXPECT_EQ(record.variant, 2);
    EXPECT_STREQ(record.text, "SERPAS/SERPROG,SERCAB,com");
    EXPECT_EQ(port().modemChanges, changes);
}

TEST_F(DriverTest, FailedProbeLeavesTheRecordUnchanged) {
    const int32_t session = StartSetUp();
    port().writesBeforeFailing = 1;  // the reset passes, the probe block fails
    port().failWrites = 1;
    RavoAdapterRecord record;
    std::memset(&record, 0x5A, sizeof record);
    const RavoAdapterRecord before = record;
    EXPECT_EQ(GetAdapterSpec(session, &record), RAVO_E_SLOT);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
}

// Which kind 1 row a port reports follows its own adapter, found at its own
// set-up, not an adapter seen earlier on this or another port.
TEST_F(DriverTest, RtsLowFindingBelongsToThePortAndItsSetUp) {
    constexpr int kOtherPort = 2;
    port().adapter = fake::Adapter::PoweredRtsLow;
    fake::PortAt(kOtherPort).adapter = fake::Adapter::Powered;
    const int32_t rtsLowSession = StartSetUp();
    const int32_t otherSession = StartSession(kOtherPort, kPortType);
    RavoAdapterRecord record{};
    ASSERT_EQ(GetAdapterSpec(otherSession, &record), 1);
    EXPECT_STREQ(record.text, "TRAVEK PX3, TRAVEK PX4, com");
    ASSERT_EQ(GetAdapterSpec(rtsLowSession, &record), 1);
    EXPECT_STREQ(record.text, "TRAVEK PX2, ,com");
    // The adapter on the port is swapped and the port set up again.
    ASSERT_EQ(Close(rtsLowSession), 1);
    port().adapter = fake::Adapter::Powered;
    ASSERT_EQ(ravo::ser::Setup(rtsLowSession), 1);
    ASSERT_EQ(GetAdapterSpec(rtsLowSession, &record), 1);
    EXPECT_STREQ(record.text, "TRAVEK PX3, TRAVEK PX4, com");
}
