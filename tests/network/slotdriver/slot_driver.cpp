// A driver module for tests: the entries of the driver contract carried out
// on a virtual bus at the level of time slots. Which optional entries it
// exports is chosen when the module is built (SLOT_DRIVER_EXPORT_*).
#include <cstring>

#include "sim/bus.h"
#include "slot_driver_control.h"

// Turns driver calls into slots, resets and pulses on a trelsim bus, with everything kept in one
// global state. SlotDriverAttachBus comes first, because it replaces that whole state, and a
// session has to be started before the bus entries accept a call. The control functions arm
// scripted resets and one-shot faults, which later entries use up, and Count records calls for the
// tests to query. The touch and block entries share one order: session check, count, end of any
// pull-up, bus traffic.
#define SLOT_DRIVER_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kUnsupported = -3;
constexpr int32_t kInvalidSession = -200;
constexpr int kScriptLength = 16;
constexpr int kCountedEntries = 16;

// Lets one block call stop early: up to transferBytes bytes still reach the devices, then answer
// is returned. -1 in callsFromNow means that nothing is pending.
struct BlockFault {
    int callsFromNow = -1;
    int transferBytes = 0;
    int32_t answer = 0;
};

struct BitFlip {
    int callsFromNow = -1;
    int index = 0;
    uint8_t mask = 0;
};

struct DriverState {
    trelsim::Bus *bus = nullptr;
    int32_t session = 0;
    int32_t sessionCounter = 0;
    int32_t portSetup = 0;
    int refuseOverdrive = 0;
    int16_t level = 0;
    int16_t primedKind = 0;  // 1 after the next bit, 2 after the next byte
    int16_t primedLevel = 0;
    int32_t resetScript[kScriptLength] = {};
    int resetScriptLength = 0;
    int resetScriptNext = 0;
    BlockFault blockFault;
    BitFlip bitFlip;
    BitFlip byteFlip;  // of a RavoTouchByte answer; index unused
    RavoProgramBlockFn programBlock = nullptr;
    const char *countedNames[kCountedEntries] = {};
    int32_t counts[kCountedEntries] = {};
};

DriverState state;

// Names are matched by content, and a new one takes the first free place, where the comparison
// then succeeds. Only the pointer is kept, so entry has to be a string that lives on, as the
// literals here do.
void Count(const char *entry) {
    for (int i = 0; i < kCountedEntries; ++i) {
        if (state.countedNames[i] == nullptr) state.countedNames[i] = entry;
        if (std::strcmp(state.countedNames[i], entry) == 0) {
            ++state.counts[i];
            return;
        }
    }
}

// state.session is 0 before a start and after an end, so without the last test a handle of 0 would
// pass.
bool Usable(int32_t session) { return state.bus != nullptr && session == state.session && session != 0; }

int32_t BusReset() {
    if (state.resetScriptNext < state.resetScriptLength) {
        const int32_t answer = state.resetScript[state.resetScriptNext++];
        // Scripted answers 1 and 2 still reset the bus, so the devices are ready for the traffic
        // that follows; other answers leave the devices untouched.
        if (answer == 1 || answer == 2) state.bus->reset();
        return answer;
    }
    return state.bus->reset() ? 1 : 0;
}

void SetLevel(int16_t level) {
    state.level = level;
    state.bus->setStrongPullup(level == 1);
}

// As a real driver does, every slot entry ends a strong pull-up first.
void NormalLevel() {
    if (state.level != 0) SetLevel(0);
}

// A level primed for after this kind of slot is applied now.
void ApplyPrimedLevel(int16_t after) {
    // A level primed for the other kind of slot stays pending. The kind is cleared below, so a
    // primed level is applied once.
    if (state.primedKind != after) return;
    state.primedKind = 0;
    SetLevel(state.primedLevel);
}

// Counts a pending one-shot fault down; true when it fires on this call.
bool Fires(int &callsFromNow) {
    // Counting starts at 0 for the very next call: with 2, two calls return false, the third
    // returns true and leaves -1, which is idle from then on.
    if (callsFromNow < 0) return false;
    return callsFromNow-- == 0;
}

}  // namespace

/* ---- Test control ---- */

SLOT_DRIVER_API void SlotDriverAttachBus(void *bus) {
    // Drops the session, script, faults and counts left from an earlier bus. The new bus is
    // borrowed and has to outlive its use here.
    state = DriverState{};
    state.bus = static_cast<trelsim::Bus *>(bus);
    state.portSetup = 1;
}

SLOT_DRIVER_API void SlotDriverScriptResets(const int32_t *answers, int count) {
    state.resetScriptLength = count < kScriptLength ? count : kScriptLength;
    for (int i = 0; i < state.resetScriptLength; ++i) state.resetScript[i] = answers[i];
    state.resetScriptNext = 0;
}

SLOT_DRIVER_API void SlotDriverFailBlock(int callsFromNow, int transferBytes, int32_t answer) {
    state.blockFault = BlockFault{callsFromNow, transferBytes, answer};
}

SLOT_DRIVER_API void SlotDriverFlipBlockBits(int callsFromNow, int index, uint8_t mask) {
    state.bitFlip = BitFlip{callsFromNow, index, mask};
}

SLOT_DRIVER_API void SlotDriverFlipByteBits(int callsFromNow, uint8_t mask) {
    state.byteFlip = BitFlip{callsFromNow, 0, mask};
}

SLOT_DRIVER_API void SlotDriverSetPortSetup(int32_t answer) { state.portSetup = answer; }
SLOT_DRIVER_API void SlotDriverRefuseOverdrive(int refuse) { state.refuseOverdrive = refuse; }
SLOT_DRIVER_API void SlotDriverSetProgramBlock(RavoProgramBlockFn hook) { state.programBlock = hook; }

SLOT_DRIVER_API int32_t SlotDriverCallCount(const char *entryName) {
    for (int i = 0; i < kCountedEntries && state.countedNames[i] != nullptr; ++i)
        if (std::strcmp(state.countedNames[i], entryName) == 0) return state.counts[i];
    return 0;
}

/* ---- Required entries ---- */

SLOT_DRIVER_API int32_t RavoSetup(int32_t session) { return Usable(session) ? 1 : kInvalidSession; }
SLOT_DRIVER_API int32_t RavoClose(int32_t session) { return Usable(session) ? 1 : kInvalidSession; }
SLOT_DRIVER_API int32_t RavoPortSetup(int32_t) { return state.portSetup; }
SLOT_DRIVER_API int32_t RavoValidSession(int32_t session) { return Usable(session) ? 1 : 0; }

SLOT_DRIVER_API int32_t RavoExtendedStartSession(int16_t port, int16_t portType, void *) {
    if (state.bus == nullptr) return 0;
    ++state.sessionCounter;
    // The running counter above the low byte gives a new start another handle, so an older one is
    // refused. The third session with type 5 on port 1 gets 0x351.
    state.session = (state.sessionCounter << 8) | ((portType & 0x0F) << 4) | (port & 0x0F);
    return state.session;
}

SLOT_DRIVER_API int32_t RavoEndSession(int32_t session) {
    if (!Usable(session)) return kInvalidSession;
    state.session = 0;
    return 1;
}

SLOT_DRIVER_API int32_t RavoGetVersion(char *text) {
    static const char kVersion[] = "SLOT-LEVEL TEST DRIVER";
    std::memcpy(text, kVersion, sizeof kVersion);
    return 1;
}

SLOT_DRIVER_API int32_t RavoTouchReset(int32_t session) {
    if (!Usable(session)) return kInvalidSession;
    Count("RavoTouchReset");
    NormalLevel();
    return BusReset();
}

SLOT_DRIVER_API int32_t RavoTouchBit(int32_t session, int16_t bit) {
    if (!Usable(session)) return kInvalidSession;
    Count("RavoTouchBit");
    NormalLevel();
    const int32_t read = state.bus->slot(bit & 1);
    ApplyPrimedLevel(1);
    return read;
}

SLOT_DRIVER_API int32_t RavoTouchByte(int32_t session, int16_t byte) {
    if (!Usable(session)) return kInvalidSession;
    Count("RavoTouchByte");
    NormalLevel();
    int32_t read = state.bus->byte(static_cast<uint8_t>(byte));
    if (Fires(state.byteFlip.callsFromNow)) read ^= state.byteFlip.mask;
    ApplyPrimedLevel(2);
    return read;
}

/* ---- Optional entries ---- */

#ifdef SLOT_DRIVER_EXPORT_BLOCK_STREAM
SLOT_DRIVER_API int32_t RavoBlockStream(int32_t session, uint8_t *block, int16_t length) {
    if (length > 1024) return -8;
    if (!Usable(session)) return kInvalidSession;
    Count("RavoBlockStream");
    NormalLevel();
    // A failing call returns from this branch, so a pending bit flip is not counted down by it.
    // Bytes past transferBytes keep what the caller put in.
    if (Fires(state.blockFault.callsFromNow)) {
        for (int i = 0; i < state.blockFault.transferBytes && i < length; ++i) block[i] = state.bus->byte(block[i]);
        return state.blockFault.answer;
    }
    for (int i = 0; i < length; ++i) block[i] = state.bus->byte(block[i]);
    // The flip changes the returned block after the transfer, as a disturbed read would. Fires
    // comes first in the condition, so an index outside the block uses the fault up without
    // effect.
    if (Fires(state.bitFlip.callsFromNow) && state.bitFlip.index >= 0 && state.bitFlip.index < length)
        block[state.bitFlip.index] ^= state.bitFlip.mask;
    return length;
}
#endif

#ifdef SLOT_DRIVER_EXPORT_SEARCH
// The search step of the driver contract: the direction slot when there is
// one (-1: none), then the bit and its complement when readPair is 1.
SLOT_DRIVER_API int32_t RavoSearch(int32_t session, int32_t reserved, int16_t direction, int16_t readPair,
                                   int16_t reservedToo) {
    if (!Usable(session)) return kInvalidSession;
    Count("RavoSearch");
    if (reserved != 0 || reservedToo != 0 || direction < -1 || direction > 1 || readPair < 0 || readPair > 1 ||
        (direction == -1 && readPair == 0))
        return kUnsupported;
    if (direction != -1) state.bus->slot(direction);
    if (readPair == 0) return 1;
    // Read in a statement of its own because the order of two slot calls within one expression is
    // not fixed. The result is 1 when the answering devices have a 0, 2 for a 1, 0 when they
    // differ and 3 when none answers.
    const int bit = state.bus->slot(1);
    return 2 * bit + state.bus->slot(1);
}
#endif

#ifdef SLOT_DRIVER_EXPORT_TREL_COM
SLOT_DRIVER_API int32_t RavoTrelCom(int32_t session, int16_t operation, int16_t speed) {
    if (!Usable(session)) return kInvalidSession;
    Count("RavoTrelCom");
    if (operation == 1) return state.bus->speed() == trelsim::Speed::Overdrive ? 1 : 0;
    if (operation != 0 || (speed != 0 && speed != 1)) return kUnsupported;
    // A refusal answers 0, the normal speed, and leaves the bus at the speed it had.
    if (speed == 1 && state.refuseOverdrive != 0) return 0;
    state.bus->setSpeed(speed == 1 ? trelsim::Speed::Overdrive : trelsim::Speed::Normal);
    return speed;
}
#endif

#ifdef SLOT_DRIVER_EXPORT_TREL_LEVEL
SLOT_DRIVER_API int32_t RavoTrelLevel(int32_t session, int16_t operation, int16_t level, int16_t primed) {
    if (!Usable(session)) return kInvalidSession;
    Count("RavoTrelLevel");
    if (operation != 0) return state.level;
    if (primed < 0 || primed > 2 || (level != 0 && level != 1)) return kUnsupported;
    // The level in force stays and is returned; the next matching bit or byte call applies the new
    // one.
    if (primed != 0) {
        state.primedKind = primed;
        state.primedLevel = level;
        return state.level;
    }
    SetLevel(level);
    return state.level;
}
#endif

#ifdef SLOT_DRIVER_EXPORT_PROGRAM_PULSE
SLOT_DRIVER_API int32_t RavoProgramPulse(int32_t session) {
    if (!Usable(session)) return kInvalidSession;
    Count("RavoProgramPulse");
    NormalLevel();
    state.bus->clock().advance(trelsim::kProgramPulseNs);
    state.bus->programPulse(trelsim::kProgramPulseNs);
    return 1;
}
#endif

#ifdef SLOT_DRIVER_EXPORT_PROGRAM_BLOCK
SLOT_DRIVER_API int32_t RavoProgramBlock(int32_t session, void *buffer, uint8_t *bytes, int16_t count,
                                         int16_t address, int16_t *bitsPerPass) {
    if (!Usable(session)) return kInvalidSession;
    Count("RavoProgramBlock");
    // Without a hook from the test the entry answers as unsupported, although it is exported.
    if (state.programBlock == nullptr) return kUnsupported;
    return state.programBlock(session, buffer, bytes, count, address, bitsPerPass);
}
#endif
