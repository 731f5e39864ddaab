// Forwarding to a loaded driver module: handle, arguments and result pass
// unchanged; the operations that do more than forward do it in order.
#include <functional>

#include "dispatch/port_records.h"
#include "recording_module.h"

namespace {

// Calls the public operations with a driver module behind them that records each call, then
// compares entry, arguments and call order with the expected ones. Answers are scripted through
// act before a call, and Call and Args read the record afterwards. Since act keeps its state
// between calls, the loops clear it first. One table covers operations that make a single module
// call; the tests after it cover type selection, the return to normal speed, the port records in
// the state buffer and the null buffer.
struct ForwardCase {
    const char *operation;
    std::function<int32_t()> call;
    RavoEntryIndex entry;
    // Arguments as the module should see them, widened to 64 bits, with pointers as addresses and
    // the session handle first where the entry takes one.
    std::vector<int64_t> args;
};

class ForwardingTest : public RecordingModuleTest {};

TEST_F(ForwardingTest, EveryForwarderPassesArgumentsAndResultUnchanged) {
    const int32_t s = kSession;
    void *st = state.data();
    const int64_t S = Address(st);
    uint8_t block[16] = {};
    const int64_t B = Address(block);
    int16_t rom[8] = {0x0C, 1, 2, 3, 4, 5, 6, 7};
    int16_t bits = 0;
    RavoLineRecord line{};
    RavoAdapterRecord adapter{};
    int options = 0;
    // Several values would expose damage on the way: 70000 cut to 16 bits would arrive as 4464,
    // and a negative value widened without its sign would turn positive. Type 0x25 arrives as 5,
    // without its high digit, while port 0x17 passes whole.
    const ForwardCase cases[] = {
        {"RavoSetup", [&] { return RavoSetup(s); }, RAVO_ENTRY_SETUP, {s}},
        {"RavoTouchByte", [&] { return RavoTouchByte(s, 0xCC); }, RAVO_ENTRY_TOUCH_BYTE, {s, 0xCC}},
        {"RavoTouchReset", [&] { return RavoTouchReset(s); }, RAVO_ENTRY_TOUCH_RESET, {s}},
        {"RavoTouchBit", [&] { return RavoTouchBit(s, -1); }, RAVO_ENTRY_TOUCH_BIT, {s, -1}},
        {"RavoClose", [&] { return RavoClose(s); }, RAVO_ENTRY_CLOSE, {s}},
        {"RavoPortSetup", [&] { return RavoPortSetup(s); }, RAVO_ENTRY_PORT_SETUP, {s}},
        {"RavoValidSession", [&] { return RavoValidSession(s); }, RAVO_ENTRY_VALID_SESSION, {s}},
        {"RavoExtendedStartSession, port unmasked, type masked",
         [&] { return RavoExtendedStartSession(0x17, 0x25, &options); }, RAVO_ENTRY_EXTENDED_START_SESSION,
         {0x17, 5, Address(&options)}},
        {"RavoGetAdapterSpec", [&] { return RavoGetAdapterSpec(s, &adapter); }, RAVO_ENTRY_GET_ADAPTER_SPEC,
         {s, Address(&adapter)}},
        {"RavoSearch", [&] { return RavoSearch(s, 0x7654321, -2, 3, 32767); }, RAVO_ENTRY_SEARCH,
         {s, 0x7654321, -2, 3, 32767}},
        {"RavoProgramPulse", [&] { return RavoProgramPulse(s); }, RAVO_ENTRY_PROGRAM_PULSE, {s}},
        {"RavoLine", [&] { return RavoLine(s, &line); }, RAVO_ENTRY_LINE, {s, Address(&line)}},
        {"RavoTrelCom", [&] { return RavoTrelCom(s, 0, 2); }, RAVO_ENTRY_TREL_COM, {s, 0, 2}},
        {"RavoTrelLevel", [&] { return RavoTrelLevel(s, 0, 3, 1); }, RAVO_ENTRY_TREL_LEVEL, {s, 0, 3, 1}},
        {"RavoBlockStream", [&] { return RavoBlockStream(s, block, 16); }, RAVO_ENTRY_BLOCK_STREAM, {s, B, 16}},
        {"RavoBlockIO", [&] { return RavoBlockIO(s, block, 1024); }, RAVO_ENTRY_BLOCK_IO, {s, B, 1024}},
        {"RavoTransfer", [&] { return RavoTransfer(s, -70000, 2, 70000, 4, -5, 6); }, RAVO_ENTRY_TRANSFER,
         {s, -70000, 2, 70000, 4, -5, 6}},
        {"RavoGetTransfer", [&] { return RavoGetTransfer(s, 1, -2, 3, 4); }, RAVO_ENTRY_GET_TRANSFER,
         {s, 1, -2, 3, 4}},
        {"RavoSendTransfer", [&] { return RavoSendTransfer(s, 99999, -7); }, RAVO_ENTRY_SEND_TRANSFER,
         {s, 99999, -7}},
        {"RavoSendSleep", [&] { return RavoSendSleep(s); }, RAVO_ENTRY_SEND_SLEEP, {s}},
        {"RavoLookForSleep", [&] { return RavoLookForSleep(s, 12); }, RAVO_ENTRY_LOOK_FOR_SLEEP, {s, 12}},
        {"RavoGetAck", [&] { return RavoGetAck(s, 5, 6); }, RAVO_ENTRY_GET_ACK, {s, 5, 6}},
        {"RavoSendAck", [&] { return RavoSendAck(s, 7, 8); }, RAVO_ENTRY_SEND_ACK, {s, 7, 8}},
        {"RavoFirst", [&] { return RavoFirst(s, st); }, RAVO_ENTRY_FIRST, {s, S}},
        {"RavoNext", [&] { return RavoNext(s, st); }, RAVO_ENTRY_NEXT, {s, S}},
        {"RavoFirstAlarm", [&] { return RavoFirstAlarm(s, st); }, RAVO_ENTRY_FIRST_ALARM, {s, S}},
        {"RavoNextAlarm", [&] { return RavoNextAlarm(s, st); }, RAVO_ENTRY_NEXT_ALARM, {s, S}},
        {"RavoFamilySearchSetup", [&] { return RavoFamilySearchSetup(s, st, 0x0C); },
         RAVO_ENTRY_FAMILY_SEARCH_SETUP, {s, S, 0x0C}},
        {"RavoSkipFamily", [&] { return RavoSkipFamily(s, st); }, RAVO_ENTRY_SKIP_FAMILY, {s, S}},
        {"RavoRom", [&] { return RavoRom(s, st, rom); }, RAVO_ENTRY_ROM, {s, S, Address(rom)}},
        {"RavoAccess", [&] { return RavoAccess(s, st); }, RAVO_ENTRY_ACCESS, {s, S}},
        {"RavoOverAccess", [&] { return RavoOverAccess(s, st); }, RAVO_ENTRY_OVER_ACCESS, {s, S}},
        {"RavoStrongAccess", [&] { return RavoStrongAccess(s, st); }, RAVO_ENTRY_STRONG_ACCESS, {s, S}},
        {"RavoStrongAlarmAccess", [&] { return RavoStrongAlarmAccess(s, st); }, RAVO_ENTRY_STRONG_ALARM_ACCESS,
         {s, S}},
        {"RavoAutoOverDrive", [&] { return RavoAutoOverDrive(s, st, 1); }, RAVO_ENTRY_AUTO_OVER_DRIVE, {s, S, 1}},
        {"RavoReadPacket", [&] { return RavoReadPacket(s, st, 255, block, 29); }, RAVO_ENTRY_READ_PACKET,
         {s, S, 255, B, 29}},
        {"RavoWritePacket", [&] { return RavoWritePacket(s, st, 7, block, 13); }, RAVO_ENTRY_WRITE_PACKET,
         {s, S, 7, B, 13}},
        {"RavoExtendedReadPage", [&] { return RavoExtendedReadPage(s, st, 39, block, 1); },
         RAVO_ENTRY_EXTENDED_READ_PAGE, {s, S, 39, B, 1}},
        {"RavoProgramByte", [&] { return RavoProgramByte(s, st, 0xA5, 0x1FF, 1, &bits, 1); },
         RAVO_ENTRY_PROGRAM_BYTE, {s, S, 0xA5, 0x1FF, 1, Address(&bits), 1}},
        {"RavoProgramBlock", [&] { return RavoProgramBlock(s, st, block, 16, 0x40, &bits); },
         RAVO_ENTRY_PROGRAM_BLOCK, {s, S, B, 16, 0x40, Address(&bits)}},
    };
    // A negative 16-bit code arrives sign-extended, a handle whole.
    for (const int32_t answer : {-200, 0x12355}) {
        for (const ForwardCase &c : cases) {
            // Clearing also resets callCount and every other answer, so the expected result can
            // only come from the entry under test, and its call is number 0.
            std::memset(act, 0, sizeof *act);
            // 0x12355 needs more than 16 bits; passed through a 16-bit type it would come back as
            // 0x2355.
            act->answers[c.entry] = answer;
            EXPECT_EQ(c.call(), answer) << c.operation;
            ASSERT_EQ(act->callCount, 1) << c.operation;
            EXPECT_EQ(Call(0).entry, c.entry) << c.operation;
            EXPECT_EQ(Args(0), c.args) << c.operation;
        }
    }
}

// The single value 0x53 splits into type 5 from the high digit and port 3 from the low one; the
// final 0 is the null options pointer.
TEST_F(ForwardingTest, StartSessionAsksTheTypesModuleForThePort) {
    act->answers[RAVO_ENTRY_EXTENDED_START_SESSION] = 0x7FFF0053;
    EXPECT_EQ(RavoStartSession(0x53), 0x7FFF0053);
    ASSERT_EQ(act->callCount, 1);
    EXPECT_EQ(Call(0).entry, RAVO_ENTRY_EXTENDED_START_SESSION);
    EXPECT_EQ(Args(0), (std::vector<int64_t>{3, 5, 0}));
}

// The module writes its own text through the pointer it receives, so the string and the recorded
// address together show that the caller's buffer itself was passed on.
TEST_F(ForwardingTest, TypeVersionReachesTheModulesVersionEntry) {
    char text[64] = {};
    act->answers[RAVO_ENTRY_GET_VERSION] = 1;
    EXPECT_EQ(RavoGetTypeVersion(0x25, text), 1);
    EXPECT_STREQ(text, "ACT TEST MODULE");
    EXPECT_EQ(Args(0), (std::vector<int64_t>{Address(text)}));
}

struct SpeedCase {
    // Answer the module gives to the speed read; among these cases only 1 leads to a speed change
    // before the session ends.
    int32_t speedRead;
    bool setsNormalSpeed;
};

TEST_F(ForwardingTest, EndSessionDropsToNormalSpeedFirst) {
    const SpeedCase cases[] = {{1, true}, {0, false}, {2, false}, {-3, false}};
    for (const SpeedCase &c : cases) {
        std::memset(act, 0, sizeof *act);
        act->speed = c.speedRead;
        act->answers[RAVO_ENTRY_END_SESSION] = 1;
        EXPECT_EQ(RavoEndSession(kSession), 1);

        // Expected order: the speed read (operation 1), for a reading of 1 the change to speed 0
        // (operation 0), then the end of the session with the handle as its sole argument.
        std::vector<std::vector<int64_t>> expected = {{kSession, 1, 0}};
        if (c.setsNormalSpeed) expected.push_back({kSession, 0, 0});
        expected.push_back({kSession});
        ASSERT_EQ(act->callCount, static_cast<int>(expected.size())) << "speed " << c.speedRead;
        for (int i = 0; i + 1 < act->callCount; ++i) EXPECT_EQ(Call(i).entry, RAVO_ENTRY_TREL_COM);
        EXPECT_EQ(Call(act->callCount - 1).entry, RAVO_ENTRY_END_SESSION);
        for (int i = 0; i < act->callCount; ++i) EXPECT_EQ(Args(i), expected[i]) << "speed " << c.speedRead;
    }
}

struct SearchCase {
    const char *operation;
    int32_t (*call)(int32_t, void *);
    RavoEntryIndex entry;
};

// The same speed reading of 1 is scripted with the flag off and on, so the flag alone decides
// whether the read and the change come before the search.
TEST_F(ForwardingTest, SearchesDropToNormalSpeedOnlyUnderAutoOverdrive) {
    const SearchCase searches[] = {
        {"RavoFirst", &RavoFirst, RAVO_ENTRY_FIRST},
        {"RavoNext", &RavoNext, RAVO_ENTRY_NEXT},
        {"RavoFirstAlarm", &RavoFirstAlarm, RAVO_ENTRY_FIRST_ALARM},
        {"RavoNextAlarm", &RavoNextAlarm, RAVO_ENTRY_NEXT_ALARM},
    };
    for (const SearchCase &search : searches) {
        for (uint8_t autoOverdrive : {0, 1}) {
            std::memset(act, 0, sizeof *act);
            act->speed = 1;
            // The search has to find the flag in the port record of this same session and state
            // buffer, so it is set before the call.
            ravo::FindPortRecord(kSession, state.data())->autoOverdrive = autoOverdrive;
            search.call(kSession, state.data());

            // With the flag on, calls 0 and 1 are the speed read and the change, so the search is
            // call 2; with it off the search is call 0.
            const int searchCall = autoOverdrive ? 2 : 0;
            ASSERT_EQ(act->callCount, searchCall + 1) << search.operation;
            if (autoOverdrive) {
                EXPECT_EQ(Args(0), (std::vector<int64_t>{kSession, 1, 0})) << search.operation;
                EXPECT_EQ(Args(1), (std::vector<int64_t>{kSession, 0, 0})) << search.operation;
            }
            EXPECT_EQ(Call(searchCall).entry, search.entry) << search.operation;
        }
    }
}

TEST_F(ForwardingTest, SearchBindsTheSlotBeforeTheModuleRuns) {
    act->answers[RAVO_ENTRY_FIRST] = 1;
    EXPECT_EQ(RavoFirst(kSession, state.data()), 1);
    // Bytes 2 and 3 join low byte first: 0xA5 and 0x5A give 0x5AA5. The recording module does not
    // write to the state, so it did not put these bytes there.
    EXPECT_EQ(state[2] | state[3] << 8, 0x5AA5);
    EXPECT_EQ(state[4], 5);
    EXPECT_EQ(state[5], 5);
}

TEST_F(ForwardingTest, SearchWithoutAPortRecordFailsWithoutCallingTheModule) {
    // Sixteen other handles, 0x30 to 0x3F, each claim a record first, which leaves none for
    // kSession.
    for (int port = 0; port < 16; ++port) ravo::FindPortRecord(0x30 | port, state.data());
    EXPECT_EQ(RavoFirst(kSession, state.data()), RAVO_E_NO_DRIVER);
    EXPECT_EQ(act->callCount, 0);
}

// The error differs by operation: the searches, which need a port record in the buffer, report
// RAVO_E_NO_DRIVER, while the access, number and packet calls report RAVO_E_SESSION.
TEST_F(ForwardingTest, NullStateBufferNeverReachesTheModule) {
    int16_t rom[8] = {};
    uint8_t block[8] = {};
    EXPECT_EQ(RavoFirst(kSession, nullptr), RAVO_E_NO_DRIVER);
    EXPECT_EQ(RavoNextAlarm(kSession, nullptr), RAVO_E_NO_DRIVER);
    EXPECT_EQ(RavoAccess(kSession, nullptr), RAVO_E_SESSION);
    EXPECT_EQ(RavoRom(kSession, nullptr, rom), RAVO_E_SESSION);
    EXPECT_EQ(RavoReadPacket(kSession, nullptr, 0, block, 8), RAVO_E_SESSION);
    EXPECT_EQ(act->callCount, 0);
}

}  // namespace
