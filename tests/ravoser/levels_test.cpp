// Bus levels per adapter kind, the speed codes and the programming pulse.
#include "driver_fixture.h"

using namespace ravo::ser;

namespace {

struct Lines {
    int dtr;
    int rts;
    bool breakOn;
    bool operator==(const Lines &o) const { return dtr == o.dtr && rts == o.rts && breakOn == o.breakOn; }
};

Lines LinesOf(const fake::Port &p) { return {p.dtr, p.rts, p.breakOn}; }

struct LevelCase {
    fake::Adapter adapter;
    int16_t level;
    int16_t result;  // -3 when the kind refuses the level
    Lines lines;     // the lines afterwards
};

}  // namespace

TEST_F(DriverTest, LevelsAllowedAndRefusedPerKind) {
    const LevelCase cases[] = {
        // Kind 0: normal with DTR and RTS up; no strong pull-up; RTS dropped programs.
        {fake::Adapter::Passive, RAVO_LEVEL_NORMAL, RAVO_LEVEL_NORMAL, {1, 1, false}},
        {fake::Adapter::Passive, RAVO_LEVEL_STRONG_PULLUP, RAVO_E_UNSUPPORTED, {1, 1, false}},
        {fake::Adapter::Passive, RAVO_LEVEL_BREAK, RAVO_LEVEL_BREAK, {0, 0, true}},
        {fake::Adapter::Passive, RAVO_LEVEL_PROGRAM, RAVO_LEVEL_PROGRAM, {1, 0, false}},
        // Kind 1: normal with RTS dropped; RTS raised is the strong pull-up; no programming level.
        {fake::Adapter::Powered, RAVO_LEVEL_NORMAL, RAVO_LEVEL_NORMAL, {1, 0, false}},
        {fake::Adapter::Powered, RAVO_LEVEL_STRONG_PULLUP, RAVO_LEVEL_STRONG_PULLUP, {1, 1, false}},
        {fake::Adapter::Powered, RAVO_LEVEL_BREAK, RAVO_LEVEL_BREAK, {0, 0, true}},
        {fake::Adapter::Powered, RAVO_LEVEL_PROGRAM, RAVO_E_UNSUPPORTED, {1, 0, false}},
    };
    for (const LevelCase &c : cases) {
        // The fake is cleared first, then the driver closes its ports and forgets its bus state,
        // so the set-up below meets the next adapter as if for the first time. The adapter is
        // chosen after ResetAll, which would put it back to Passive, and before StartSetUp, which
        // works with it.
        fake::ResetAll();
        ComCloseAll(0);
        ResetBusStateForTests();
        port().adapter = c.adapter;
        const int32_t session = StartSetUp();
        EXPECT_EQ(TrelLevel(session, 0, c.level, RAVO_PRIMED_NOW), c.result) << c.level;
        EXPECT_TRUE(LinesOf(port()) == c.lines) << "level " << c.level;
        // Operation 1 reads the level back. A refused level must leave the port at normal: Powered
        // with the programming level gives RAVO_E_UNSUPPORTED, then reads back RAVO_LEVEL_NORMAL.
        EXPECT_EQ(TrelLevel(session, 1, 0, 0), c.result < 0 ? int16_t{RAVO_LEVEL_NORMAL} : c.level);
    }
}

TEST_F(DriverTest, OutOfRangeLevelOrPrimedIsRefused) {
    const int32_t session = StartSetUp();
    // The first two pairs have a bad level, the last two a bad primed value. No refused call may
    // leave its second argument behind in primedKind.
    const int16_t cases[][2] = {{4, 0}, {-1, 0}, {0, 3}, {0, -1}};
    for (const auto &c : cases) {
        EXPECT_EQ(TrelLevel(session, 0, c[0], c[1]), RAVO_E_UNSUPPORTED) << c[0] << "," << c[1];
    }
    EXPECT_EQ(BusStateOf(kPort).primedKind, RAVO_PRIMED_NOW);
}

TEST_F(DriverTest, NextSlotEndsAHeldLevel) {
    const int32_t session = StartSetUp();
    ASSERT_EQ(TrelLevel(session, 0, RAVO_LEVEL_BREAK, RAVO_PRIMED_NOW), RAVO_LEVEL_BREAK);
    // The held break has both lines down, and the fake echoes only with DTR up and no break.
    // TouchBit therefore has to restore the normal lines before it sends its slot, or no echo
    // would come back.
    EXPECT_EQ(TouchBit(session, 1), 1);
    EXPECT_EQ(TrelLevel(session, 1, 0, 0), RAVO_LEVEL_NORMAL);
    EXPECT_TRUE(LinesOf(port()) == (Lines{1, 1, false}));
}

TEST_F(DriverTest, SpeedCodes) {
    const int32_t session = StartSetUp();
    struct Case {
        int16_t operation;
        int16_t speed;
        int16_t result;
    };
    // The order matters, as all cases share one session: the second reads the 2 set by the first,
    // and the last reads the 0 set just before it, which shows that a read ignores its speed
    // argument.
    const Case cases[] = {
        {0, 2, 2}, {1, 0, 2}, {0, 1, RAVO_E_UNSUPPORTED}, {0, 3, RAVO_E_UNSUPPORTED},
        {2, 0, RAVO_E_UNSUPPORTED}, {0, 0, 0}, {1, 2, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(TrelCom(session, c.operation, c.speed), c.result);
}

TEST_F(DriverTest, ProgrammingPulseDropsRtsBriefly) {
    const int32_t session = StartSetUp();
    // Counted after the set-up, which may change the lines itself. Dropping RTS is one change and
    // raising it again is the second.
    const int changes = port().modemChanges;
    EXPECT_EQ(ProgramPulse(session), 1);
    EXPECT_EQ(port().modemChanges, changes + 2);
    EXPECT_EQ(port().rts, 1);
    EXPECT_EQ(port().dtr, 1);
}

TEST_F(DriverTest, KindOneRefusesThePulseEvenWhenNotSetUp) {
    port().adapter = fake::Adapter::Powered;
    const int32_t session = StartSetUp();
    EXPECT_EQ(ProgramPulse(session), RAVO_E_UNSUPPORTED);
    ASSERT_EQ(Close(session), 1);
    // The kind is checked before the port: on the closed port the pulse is still refused as
    // unsupported, while TrelLevel and TrelCom report RAVO_E_PORT.
    EXPECT_EQ(ProgramPulse(session), RAVO_E_UNSUPPORTED);
    EXPECT_EQ(TrelLevel(session, 1, 0, 0), RAVO_E_PORT);
    EXPECT_EQ(TrelCom(session, 1, 0), RAVO_E_PORT);
}
