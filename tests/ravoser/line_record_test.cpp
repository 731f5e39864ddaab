// Reading and replacing the slot timing, and the version text.
#include <cstring>

#include "driver_fixture.h"

using namespace ravo::ser;

extern "C" int32_t RavoGetVersion(char *text);

namespace {

// The array reference takes only a text of six letters and its zero, so the copy never reads past
// the literal. The other fields start at zero, and a caller that writes has to fill in the rows
// and the chunk size.
RavoLineRecord LineRecord(const char (&name)[7], uint8_t direction) {
    RavoLineRecord line{};
    std::memcpy(line.name, name, sizeof line.name);
    line.direction = direction;
    return line;
}

}  // namespace

TEST_F(DriverTest, LineReadsTheTimingAsAtLoad) {
    const int32_t session = StartSetUp();
    RavoLineRecord line = LineRecord("SERPAS", 1);
    EXPECT_EQ(Line(session, &line), 1);
    EXPECT_EQ(std::vector<uint8_t>(line.normalRow, line.normalRow + 3), (std::vector<uint8_t>{0xFF, 0x00, 0x02}));
    EXPECT_EQ(std::vector<uint8_t>(line.flexibleRow, line.flexibleRow + 3),
              (std::vector<uint8_t>{0xFF, 0xC0, 0x02}));
    EXPECT_EQ(line.chunkSize, 256);
}

TEST_F(DriverTest, LineWritesRowsThatTheSlotsThenUse) {
    const int32_t session = StartSetUp();
    RavoLineRecord line = LineRecord("SERPAS", 0);
    const uint8_t normal[3] = {0xFE, 0x80, 0x04};
    const uint8_t flexible[3] = {0xFF, 0xE0, 0x02};
    std::memcpy(line.normalRow, normal, 3);
    std::memcpy(line.flexibleRow, flexible, 3);
    line.chunkSize = 64;
    ASSERT_EQ(Line(session, &line), 1);
    // The new normal row supplies the characters: 0x80 for a 0 and 0xFE for a 1. The low half of
    // 0x80 is zero, but the fake takes that for a reset only at 9600 baud, so both come back
    // unchanged.
    EXPECT_EQ(TouchBit(session, 0), 0);
    EXPECT_EQ(TouchBit(session, 1), 1);
    EXPECT_EQ(fake::WrittenAt(port(), 115200), (std::vector<uint8_t>{0x80, 0xFE}));
    EXPECT_EQ(Settings().chunkSize.load(), 64);
}

TEST_F(DriverTest, LineRefusals) {
    const int32_t session = StartSetUp();
    struct Case {
        char name[7];
        int32_t session;
        int16_t chunk;
        int16_t expected;
    };
    // Each case breaks one rule and keeps the others. Adding 0x100 to the handle moves its counter
    // on by one and leaves port and port type alone.
    const Case cases[] = {
        {{'S', 'E', 'R', 'P', 'A', 0, 0}, session, 256, RAVO_E_UNSUPPORTED},            // five letters
        {{'S', 'E', 'R', 'P', 'A', 'S', 'X'}, session, 256, RAVO_E_UNSUPPORTED},         // no terminator
        {{'S', 'E', 'R', 'P', 'A', 'S', 0}, session + 0x100, 256, RAVO_E_SESSION},       // stale session
        {{'S', 'E', 'R', 'P', 'A', 'S', 0}, session, 7, RAVO_E_UNSUPPORTED},             // chunk too small
        {{'S', 'E', 'R', 'P', 'A', 'S', 0}, session, kMaxChunkSize + 1, RAVO_E_UNSUPPORTED},
    };
    for (const Case &c : cases) {
        RavoLineRecord line{};
        std::memcpy(line.name, c.name, 7);
        line.direction = 0;
        line.chunkSize = c.chunk;
        EXPECT_EQ(Line(c.session, &line), c.expected) << c.chunk;
        EXPECT_EQ(Settings().chunkSize.load(), 256) << "nothing may be taken over";
        // The record's rows are all zero, so a row taken over in spite of the refusal would show
        // here as 0x00.
        EXPECT_EQ(Settings().pattern[0].load().oneSlot, 0xFF);
    }
    // Closing keeps the session valid, so even a well-formed read now fails because of the port
    // and not the session.
    ASSERT_EQ(Close(session), 1);
    RavoLineRecord line = LineRecord("SERPAS", 1);
    EXPECT_EQ(Line(session, &line), RAVO_E_PORT);
}

TEST(DriverVersion, TextIs39BytesWithItsZero) {
    char text[64];
    // The filler makes an overrun visible: 38 characters and the zero fill indexes 0 to 38, and
    // index 39 must still hold 0x7E.
    std::memset(text, 0x7E, sizeof text);
    EXPECT_EQ(RavoGetVersion(text), 1);
    EXPECT_STREQ(text, "COM SERPROG V3.11 7/1/99 (RAVOSER.DLL)");
    EXPECT_EQ(text[38], '\0');
    EXPECT_EQ(text[39], 0x7E);
}
