// Resets by a slow character and by a break, and what their echoes mean.
#include <chrono>

#include "driver_fixture.h"

using namespace ravo::ser;

namespace {

struct BaudCase {
    std::deque<uint8_t> echoes;  // echoes of the 0xF0 characters, in order
    int16_t expected;
    size_t resetCharacters;
};

}  // namespace

TEST_F(DriverTest, BaudResetResults) {
    OverrideResetMethodForTests(kResetByBaud);
    const int32_t session = StartSetUp();
    const BaudCase cases[] = {
        {{0xF0}, 0, 1},        // nobody pulled the line low
        {{0xE0}, 1, 1},        // a presence pulse cleared bit 4
        {{0xC0}, 1, 1},        // any other echo without bit 4
        {{0xD0, 0xE0}, 1, 2},  // no usable echo, echo check passes, second try answered
        {{0xD0, 0xD0}, 2, 2},  // no usable echo twice
    };
    for (const BaudCase &c : cases) {
        port().writes.clear();
        port().resetEchoes = c.echoes;
        EXPECT_EQ(TouchReset(session), c.expected);
        const std::vector<uint8_t> slow = fake::WrittenAt(port(), 9600);
        EXPECT_EQ(slow, std::vector<uint8_t>(c.resetCharacters, 0xF0));
        EXPECT_EQ(port().baud, 115200u) << "the slot rate comes back after the reset";
    }
}

// The devices need more than 5 ms from the reset character on; the wait
// sleeps, but must not end sooner for it.
TEST_F(DriverTest, BaudResetLastsMoreThanFiveMilliseconds) {
    OverrideResetMethodForTests(kResetByBaud);
    const int32_t session = StartSetUp();
    port().devicePresent = true;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ResetByBaud(session), 1);
        EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
    }
}

TEST_F(DriverTest, BaudResetWithFailingEchoCheckGives3) {
    OverrideResetMethodForTests(kResetByBaud);
    const int32_t session = StartSetUp();
    port().resetEchoes = {0xD0};
    port().readLimits = {1, 0, 0};  // the reset's echo, then the echo check reads nothing
    EXPECT_EQ(TouchReset(session), 3);
    EXPECT_EQ(fake::WrittenAt(port(), 9600).size(), 1u);
}

TEST_F(DriverTest, BaudResetWriteFailureGives3AtSlotRate) {
    OverrideResetMethodForTests(kResetByBaud);
    const int32_t session = StartSetUp();
    port().failWrites = 1;
    port().adapter = fake::Adapter::None;  // and the echo check finds nothing
    EXPECT_EQ(ResetByBaud(session), 3);
    EXPECT_EQ(port().baud, 115200u);
}

TEST_F(DriverTest, BreakResetCountsCharacters) {
    OverrideResetMethodForTests(kResetByBreak);
    struct Case {
        bool device;
        fake::Adapter adapter;
        int16_t expected;
    };
    const Case cases[] = {
        {false, fake::Adapter::Passive, 0},  // only the break's own character
        {true, fake::Adapter::Passive, 1},   // and one made by the presence pulse
        {true, fake::Adapter::None, 3},      // nothing came back
    };
    const int32_t session = StartSetUp();
    for (const Case &c : cases) {
        port().devicePresent = c.device;
        port().adapter = c.adapter;
        const int breaks = port().breaks;
        EXPECT_EQ(TouchReset(session), c.expected);
        EXPECT_EQ(port().breaks, breaks + 1);
        EXPECT_TRUE(fake::WrittenAt(port(), 9600).empty());
    }
}

TEST_F(DriverTest, LinuxChoosesTheBaudReset) {
    const int32_t session = StartSetUp();
    EXPECT_EQ(Settings().resetMethod.load(), kResetByBaud);
    port().devicePresent = true;
    EXPECT_EQ(TouchReset(session), 1);
    EXPECT_EQ(fake::WrittenAt(port(), 9600), std::vector<uint8_t>{0xF0});
}

TEST_F(DriverTest, ResetNeedsASetUpPort) {
    const int32_t session = StartSetUp();
    ASSERT_EQ(Close(session), 1);
    EXPECT_EQ(TouchReset(session), RAVO_E_PORT);
}
