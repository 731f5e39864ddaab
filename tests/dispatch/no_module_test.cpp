// Forwarding when no driver module serves the port type: each group's code,
// no module loaded, and the search forwarders still bind a port slot.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "dispatch/port_records.h"
#include "ravoapi.h"

namespace {

// Port type 5: its module file cannot be found by this test program.
constexpr int32_t kSession = 0x4253;

// One row of the table below. The call receives the state buffer as an argument, so rows that need
// no buffer ignore it and all rows share one signature.
struct GroupCase {
    const char *operation;
    std::function<int32_t(void *state)> call;
    int32_t expected;
};

// The code returned depends on the group: -201 for sessions, searches and block transfers, -3 for
// line and level control, -13 for the transfer and acknowledge calls. The handle 0x4253 has the
// low byte 0x53, so it names port type 5, number 3; the bits above that byte are driver bits.
TEST(NoModule, EveryForwarderAnswersItsGroupsCode) {
    // The rows marked [&] keep references to these variables, so they have to live in the same
    // scope as the table and the loop that calls it.
    uint8_t block[8] = {};
    int16_t rom[8] = {};
    int16_t bits = 0;
    RavoLineRecord line{};
    RavoAdapterRecord adapter{};
    // Rows are written out by hand, so a forwarder is covered only if it has a row here. A new one
    // belongs in the table with the code of its group.
    const GroupCase cases[] = {
        {"RavoSetup", [](void *) { return RavoSetup(kSession); }, -201},
        {"RavoTouchByte", [](void *) { return RavoTouchByte(kSession, 0xCC); }, -201},
        {"RavoTouchReset", [](void *) { return RavoTouchReset(kSession); }, -201},
        {"RavoTouchBit", [](void *) { return RavoTouchBit(kSession, 1); }, -201},
        {"RavoClose", [](void *) { return RavoClose(kSession); }, -201},
        {"RavoPortSetup", [](void *) { return RavoPortSetup(kSession); }, -201},
        {"RavoValidSession", [](void *) { return RavoValidSession(kSession); }, -201},
        {"RavoEndSession", [](void *) { return RavoEndSession(kSession); }, -201},
        {"RavoSearch", [](void *) { return RavoSearch(kSession, 1, 2, 3, 4); }, -201},
        {"RavoGetAdapterSpec", [&](void *) { return RavoGetAdapterSpec(kSession, &adapter); }, -201},
        {"RavoSkipFamily", [](void *s) { return RavoSkipFamily(kSession, s); }, -201},
        {"RavoFamilySearchSetup", [](void *s) { return RavoFamilySearchSetup(kSession, s, 0x0C); }, -201},
        {"RavoFirst", [](void *s) { return RavoFirst(kSession, s); }, -201},
        {"RavoNext", [](void *s) { return RavoNext(kSession, s); }, -201},
        {"RavoFirstAlarm", [](void *s) { return RavoFirstAlarm(kSession, s); }, -201},
        {"RavoNextAlarm", [](void *s) { return RavoNextAlarm(kSession, s); }, -201},
        {"RavoRom", [&](void *s) { return RavoRom(kSession, s, rom); }, -201},
        {"RavoAccess", [](void *s) { return RavoAccess(kSession, s); }, -201},
        {"RavoOverAccess", [](void *s) { return RavoOverAccess(kSession, s); }, -201},
        {"RavoStrongAccess", [](void *s) { return RavoStrongAccess(kSession, s); }, -201},
        {"RavoStrongAlarmAccess", [](void *s) { return RavoStrongAlarmAccess(kSession, s); }, -201},
        {"RavoAutoOverDrive", [](void *s) { return RavoAutoOverDrive(kSession, s, 1); }, -201},
        {"RavoProgramByte", [&](void *s) { return RavoProgramByte(kSession, s, 0x55, 3, 0, &bits, 0); }, -201},
        {"RavoProgramBlock", [&](void *s) { return RavoProgramBlock(kSession, s, block, 8, 0, &bits); }, -201},
        {"RavoReadPacket", [&](void *s) { return RavoReadPacket(kSession, s, 0, block, 8); }, -201},
        {"RavoWritePacket", [&](void *s) { return RavoWritePacket(kSession, s, 0, block, 8); }, -201},
        {"RavoBlockIO", [&](void *) { return RavoBlockIO(kSession, block, 8); }, -201},
        {"RavoExtendedReadPage", [&](void *s) { return RavoExtendedReadPage(kSession, s, 0, block, 0); }, -201},
        {"RavoProgramPulse", [](void *) { return RavoProgramPulse(kSession); }, -3},
        {"RavoLine", [&](void *) { return RavoLine(kSession, &line); }, -3},
        {"RavoTrelCom", [](void *) { return RavoTrelCom(kSession, 1, 0); }, -3},
        {"RavoTrelLevel", [](void *) { return RavoTrelLevel(kSession, 0, 1, 0); }, -3},
        {"RavoBlockStream", [&](void *) { return RavoBlockStream(kSession, block, 8); }, -3},
        {"RavoTransfer", [](void *) { return RavoTransfer(kSession, 1, 2, 3, 4, 5, 6); }, -13},
        {"RavoGetTransfer", [](void *) { return RavoGetTransfer(kSession, 1, 2, 3, 4); }, -13},
        {"RavoSendTransfer", [](void *) { return RavoSendTransfer(kSession, 1, 2); }, -13},
        {"RavoSendSleep", [](void *) { return RavoSendSleep(kSession); }, -13},
        {"RavoLookForSleep", [](void *) { return RavoLookForSleep(kSession, 1); }, -13},
        {"RavoGetAck", [](void *) { return RavoGetAck(kSession, 1, 2); }, -13},
        {"RavoSendAck", [](void *) { return RavoSendAck(kSession, 1, 2); }, -13},
    };
    // One buffer serves all rows. RavoFirst binds a slot in it, and since each row passes the same
    // handle, later rows go on with the same port.
    std::vector<uint8_t> state(RAVO_STATE_SIZE, 0);
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows each wrong row, and the
    // operation name tells which one it was.
    for (const GroupCase &c : cases) EXPECT_EQ(c.call(state.data()), c.expected) << c.operation;
}

// The plain start reports a failure as -1, while the extended start and the version query use
// -201. The plain call takes type and number packed in one byte, 0x53 being type 5, number 3; the
// extended call takes the number first and the type second.
TEST(NoModule, SessionStartsFailAndLeaveTheTypeUnloaded) {
    char text[64] = {};
    EXPECT_EQ(RavoStartSession(0x03), -1) << "port type 0 has no module name";
    EXPECT_EQ(RavoStartSession(0x53), -1);
    EXPECT_EQ(RavoExtendedStartSession(3, 0, nullptr), -201);
    EXPECT_EQ(RavoExtendedStartSession(3, 0x55, nullptr), -201);
    EXPECT_EQ(RavoGetTypeVersion(0x15, text), -201);
    // The version text must come back empty after a failure. The buffer starts zeroed, so this
    // holds whether the call writes a terminator or leaves the text alone.
    EXPECT_EQ(text[0], 0);
    // Asked last on purpose: after the failed starts above, a forwarder on the same port must
    // still find no driver.
    EXPECT_EQ(RavoTouchReset(0x53), -201);
}

// Binding comes before the driver is called, so even a failing search leaves an initialised buffer
// behind. A caller can see its state change although it got an error code.
TEST(NoModule, SearchForwarderBindsTheSlotBeforeFailing) {
    std::vector<uint8_t> state(RAVO_STATE_SIZE, 0);
    EXPECT_EQ(RavoFirst(kSession, state.data()), -201);
    // The magic is stored low byte first: 0xA5 in byte 2 and 0x5A in byte 3 give 0x5AA5. The shift
    // binds tighter than the or, so no parentheses are needed.
    EXPECT_EQ(state[2] | state[3] << 8, 0x5AA5);
    EXPECT_EQ(state[4], 5);  // slot 0 port type
    EXPECT_EQ(state[5], 3);  // slot 0 port number
}

// These lookups check the session themselves and answer -200, not the -201 that the forwarders
// give for the same handle.
TEST(NoModule, FamilyLookupsRefuseWithoutAValidSession) {
    std::vector<uint8_t> state(RAVO_STATE_SIZE, 0);
    RavoFamilyProperties properties{};
    RavoFamilySpec familySpec{};
    EXPECT_EQ(GetFamilySpec(kSession, state.data(), &properties), -200);
    EXPECT_EQ(RavoGetFamilySpec(kSession, state.data(), &familySpec), -200);
}

}  // namespace
