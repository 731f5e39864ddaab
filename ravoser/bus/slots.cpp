// Time slots: one bit or one byte, and the port checks of the bus entries.
#include "ravoser/bus/bus_state.h"
#include "platform/tick.h"
#include "ravoser/bus/driver.h"
#include "ravoser/bus/port_chunks.h"
#include "ravoser/port/com_port.h"

namespace ravo::ser {
namespace {

// A level primed for after this kind of slot is applied now.
void ApplyPrimedLevel(int32_t session, int16_t after) {
    // Applies a primed level once: TouchSlots asks for the bit kind, TouchByte for the byte kind,
    // and a level primed for the other kind stays waiting.
    PortBusState &state = BusStateOf(PortOfSession(session));
    if (state.primedKind != after) return;
    TrelLevel(session, RAVO_BUS_SET, state.primedLevel, RAVO_PRIMED_NOW);
    state.primedKind = RAVO_PRIMED_NOW;
}

// Sends count slot characters and reads their echoes into the same buffer.
int16_t ExchangeSlots(int port, uint8_t *characters, int16_t count) {
    // The clock starts before the write, so the measured time covers the whole exchange; a failed
    // one returns before NoteExchange and leaves the port's lag as it was.
    const uint64_t startUs = platform::TickMicroseconds();
    if (ComWrite(port, 0, count, characters) != 1) return RAVO_E_SLOT;
    int16_t waiting = 0;
    if (ComRead(port, 0, count, characters, &waiting) != count) return RAVO_E_SLOT;
    NoteExchange(port, count, startUs);
    return 0;
}

}  // namespace

int16_t CheckPort(int32_t session) {
    if (ValidSession(session) != 1) return RAVO_E_SESSION;
    // Setup raises this flag for its first reset, before the adapter kind is known, because that
    // reset passes through here.
    if (BusStateOf(PortOfSession(session)).setUp != 1) return RAVO_E_PORT;
    return 0;
}

int16_t CheckPortForBus(int32_t session) {
    const int16_t check = CheckPort(session);
    if (check != 0) return check;
    if (BusStateOf(PortOfSession(session)).busLevel != RAVO_LEVEL_NORMAL)
        TrelLevel(session, RAVO_BUS_SET, RAVO_LEVEL_NORMAL, RAVO_PRIMED_NOW);
    return 0;
}

int16_t TouchBit(int32_t session, int16_t bit) {
    uint8_t slot = static_cast<uint8_t>(bit & 1);
    const int16_t result = TouchSlots(session, &slot, 1);
    return result == 0 ? slot : result;
}

int16_t TouchSlots(int32_t session, uint8_t *bits, int16_t count) {
    if (count < 1 || count > kMaxSlotRun) return RAVO_E_UNSUPPORTED;
    const int16_t start = CheckPortForBus(session);
    if (start != 0) return start;
    const int port = PortOfSession(session);
    // Input left over from before would be taken for the echoes of these slots.
    ComPurge(port);
    uint8_t characters[kMaxSlotRun];
    for (int i = 0; i < count; ++i) characters[i] = SlotCharacter(port, bits[i] & 1);
    const int16_t result = ExchangeSlots(port, characters, count);
    if (result == 0) {
        // Filled in after a full exchange; on failure the caller's bits stay as they were.
        for (int i = 0; i < count; ++i) bits[i] = static_cast<uint8_t>(SampledBit(port, characters[i]));
    }
    // Done after a failed exchange too, so a primed level is not left for a later slot.
    ApplyPrimedLevel(session, RAVO_PRIMED_AFTER_BIT);
    return result;
}

int16_t TouchByte(int32_t session, int16_t byte) {
    const int16_t start = CheckPortForBus(session);
    if (start != 0) return start;
    const int port = PortOfSession(session);
    ComPurge(port);
    uint8_t characters[kSlotsPerByte];
    // Least significant bit first: 0x05 goes out as the slots 1, 0, 1 and five 0s.
    for (int i = 0; i < kSlotsPerByte; ++i) characters[i] = SlotCharacter(port, (byte >> i) & 1);
    int16_t result = ExchangeSlots(port, characters, kSlotsPerByte);
    if (result == 0) {
        // result is 0 here, so the sampled bits can be ORed straight in, bit i from slot i.
        for (int i = 0; i < kSlotsPerByte; ++i) result = static_cast<int16_t>(result | (SampledBit(port, characters[i]) << i));
    }
    ApplyPrimedLevel(session, RAVO_PRIMED_AFTER_BYTE);
    return result;
}

}  // namespace ravo::ser
