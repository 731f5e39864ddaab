// Session handles, takeover of a port, ending and closing sessions.
#include "driver_fixture.h"

using namespace ravo::ser;

using SessionTest = DriverTest;

TEST_F(SessionTest, HandleCarriesCounterPortTypeAndPort) {
    // The handle is counter * 256 + port type * 16 + port: 256 + 32 + 1 is 0x121. The second start
    // has counter 2, so 512 + 16 + 5 gives 0x215.
    EXPECT_EQ(StartSession(1, 2), 0x121);
    EXPECT_EQ(StartSession(5, 1), 0x215);
}

TEST_F(SessionTest, CounterRunsTo4093ThenStartsAgainAt1) {
    int32_t handle = 0;
    // Each start takes the port over from the one before, so no session has to be ended in
    // between. After 4093 the counter skips 0 and goes to 1.
    for (int i = 1; i <= 4093; ++i) handle = StartSession(kPort, kPortType);
    EXPECT_EQ(handle >> 8, 4093);
    EXPECT_EQ(StartSession(kPort, kPortType) >> 8, 1);
}

TEST_F(SessionTest, OutOfRangePortOrTypeStartsNothing) {
    const int16_t cases[][2] = {{16, 1}, {-1, 1}, {1, 16}, {1, -1}};
    for (const auto &c : cases) EXPECT_EQ(StartSession(c[0], c[1]), 0) << c[0] << "," << c[1];
    EXPECT_EQ(StartSession(kPort, kPortType) >> 8, 1) << "a refused start used a counter value";
}

TEST_F(SessionTest, UnopenablePortStartsNothing) {
    port().refuseOpen = true;
    EXPECT_EQ(StartSession(kPort, kPortType), 0);
    // 0x111 is the handle that a successful first start would have returned, so the refused start
    // must not have registered it.
    EXPECT_EQ(ValidSession(0x100 + kPortType * 16 + kPort), 0);
}

TEST_F(SessionTest, SecondStartTakesThePortOver) {
    const int32_t first = StartSetUp();
    const int32_t second = StartSession(kPort, kPortType);
    // The two handles differ only in their counter, 0x111 against 0x211, and the port accepts just
    // the newer one.
    EXPECT_EQ(ValidSession(first), 0);
    EXPECT_EQ(ValidSession(second), 1);
    uint8_t block[1] = {0xFF};
    EXPECT_EQ(TouchReset(first), RAVO_E_SESSION);
    EXPECT_EQ(TouchBit(first, 1), RAVO_E_SESSION);
    EXPECT_EQ(TouchByte(first, 0xFF), RAVO_E_SESSION);
    EXPECT_EQ(BlockStream(first, block, 1), RAVO_E_SESSION);
    EXPECT_EQ(TrelLevel(first, 1, 0, 0), RAVO_E_SESSION);
    EXPECT_EQ(TrelCom(first, 1, 0), RAVO_E_SESSION);
    EXPECT_EQ(ProgramPulse(first), RAVO_E_SESSION);
    EXPECT_EQ(Close(first), RAVO_E_SESSION);
    EXPECT_EQ(ravo::ser::Setup(first), RAVO_E_SESSION);
}

TEST_F(SessionTest, EndingAStaleSessionLeavesThePortOpen) {
    const int32_t first = StartSetUp();
    const int32_t second = StartSession(kPort, kPortType);
    // The stale handle names the same port as the second session, so closing by port number alone
    // would cut that session off.
    EXPECT_EQ(EndSession(first), 0);
    EXPECT_TRUE(port().open);
    EXPECT_EQ(ValidSession(second), 1);
    EXPECT_EQ(EndSession(second), 1);
    EXPECT_FALSE(port().open);
    EXPECT_EQ(EndSession(second), 1) << "a port without a session";
}

// The next session must set the adapter up again, not send its slots at the
// 9600 baud that the session start leaves the port at.
TEST_F(SessionTest, NextSessionAfterEndSetsTheAdapterUpAgain) {
    EXPECT_EQ(EndSession(StartSetUp()), 1);
    // The bare port number has a counter part of 0. Once the session has ended it gets 0, not the
    // 1 that a set-up port gives.
    EXPECT_EQ(PortSetup(kPort), 0);
    const int32_t next = StartSetUp();
    EXPECT_EQ(port().baud, 115200u);
    EXPECT_EQ(TouchByte(next, 0xFF), 0xFF);
    // StartSetUp emptied the log, so this looks only at the characters of TouchByte.
    EXPECT_EQ(fake::WrittenAt(port(), 9600).size(), 0u);
}

TEST_F(SessionTest, CloseKeepsTheSessionAndSetUpOpensAgain) {
    const int32_t session = StartSetUp();
    EXPECT_EQ(Close(session), 1);
    EXPECT_FALSE(port().open);
    EXPECT_EQ(ValidSession(session), 1);
    // PortSetup gives 0 on the closed port and does not open it, as the failing TouchBit shows.
    // Setup opens it again under the same handle and brings back the slot rate.
    EXPECT_EQ(PortSetup(session), 0);
    EXPECT_EQ(TouchBit(session, 1), RAVO_E_PORT);
    EXPECT_EQ(ravo::ser::Setup(session), 1);
    EXPECT_TRUE(port().open);
    EXPECT_EQ(port().baud, 115200u);
}
