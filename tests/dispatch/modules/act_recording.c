/* Driver module for tests: exports every entry, records each call with its
 * arguments and answers what the test scripted. */
#include <stddef.h>
#include <string.h>

#include "act_control.h"

/* Keeps one static control block that the entries and the test share. An entry widens its
   arguments to 64 bits and hands them to Record, which stores them and returns the answer scripted
   for that entry. The test gets the block through ActTestControl, sets answers before a call and
   reads the calls after it. RavoGetVersion and RavoRom can also fill the caller's buffer, and
   RavoTrelCom can answer with the scripted speed. As a static object the block starts zeroed, so
   an unscripted entry returns 0. */
static ActControl control;

ActControl *ActTestControl(void) { return &control; }

#define ARG(x) ((int64_t)(x))
/* Goes through intptr_t so that the pointer first becomes an integer of its own size and only then
   is widened. */
#define PTR(p) ((int64_t)(intptr_t)(p))

/* Stores a call while there is room and returns the scripted answer either way. The caller must
   keep argCount within ACT_MAX_ARGS, which is 8; the widest entries here pass 7. */
static int32_t Record(int entry, int argCount, const int64_t *args) {
    if (control.callCount < ACT_MAX_CALLS) {
        ActCall *call = &control.calls[control.callCount];
        call->entry = entry;
        call->argCount = argCount;
        for (int i = 0; i < argCount; ++i) call->args[i] = args[i];
    }
    /* Counts calls beyond the 16 stored ones too, so callCount can exceed the number of filled
       elements in calls and a test still sees the surplus. */
    ++control.callCount;
    return control.answers[entry];
}

/* Returns from the enclosing function, so an entry has to do any work of its own before it. The
   count comes from the array: three arguments take 24 bytes, and 24 / 8 gives 3. */
#define RECORD(entry, ...)                                   \
    do {                                                     \
        const int64_t args[] = {__VA_ARGS__};                \
        return Record(entry, sizeof args / sizeof *args, args); \
    } while (0)

int32_t RavoSetup(int32_t s) { RECORD(RAVO_ENTRY_SETUP, ARG(s)); }
int32_t RavoTouchByte(int32_t s, int16_t b) { RECORD(RAVO_ENTRY_TOUCH_BYTE, ARG(s), ARG(b)); }
int32_t RavoTouchReset(int32_t s) { RECORD(RAVO_ENTRY_TOUCH_RESET, ARG(s)); }
int32_t RavoTouchBit(int32_t s, int16_t b) { RECORD(RAVO_ENTRY_TOUCH_BIT, ARG(s), ARG(b)); }
int32_t RavoClose(int32_t s) { RECORD(RAVO_ENTRY_CLOSE, ARG(s)); }
int32_t RavoPortSetup(int32_t s) { RECORD(RAVO_ENTRY_PORT_SETUP, ARG(s)); }
int32_t RavoExtendedStartSession(int16_t port, int16_t type, void *options) {
    RECORD(RAVO_ENTRY_EXTENDED_START_SESSION, ARG(port), ARG(type), PTR(options));
}
int32_t RavoEndSession(int32_t s) { RECORD(RAVO_ENTRY_END_SESSION, ARG(s)); }
int32_t RavoValidSession(int32_t s) { RECORD(RAVO_ENTRY_VALID_SESSION, ARG(s)); }
int32_t RavoGetVersion(char *text) {
    /* Needs 16 bytes at text: 15 characters and the terminator. */
    strcpy(text, "ACT TEST MODULE");
    RECORD(RAVO_ENTRY_GET_VERSION, PTR(text));
}

int32_t RavoProgramPulse(int32_t s) { RECORD(RAVO_ENTRY_PROGRAM_PULSE, ARG(s)); }
int32_t RavoLine(int32_t s, RavoLineRecord *line) { RECORD(RAVO_ENTRY_LINE, ARG(s), PTR(line)); }
/* Calls Record directly, since RECORD would return the scripted answer at once. A speed read,
   operation 1, is recorded like the others but answers control.speed, so a test can script the
   reading apart from the result of a speed change. */
int32_t RavoTrelCom(int32_t s, int16_t operation, int16_t speed) {
    const int64_t args[] = {ARG(s), ARG(operation), ARG(speed)};
    const int32_t answer = Record(RAVO_ENTRY_TREL_COM, 3, args);
    return operation == 1 ? control.speed : answer;
}
int32_t RavoTrelLevel(int32_t s, int16_t operation, int16_t level, int16_t primed) {
    RECORD(RAVO_ENTRY_TREL_LEVEL, ARG(s), ARG(operation), ARG(level), ARG(primed));
}
int32_t RavoSearch(int32_t s, int32_t v, int16_t a, int16_t b, int16_t c) {
    RECORD(RAVO_ENTRY_SEARCH, ARG(s), ARG(v), ARG(a), ARG(b), ARG(c));
}
int32_t RavoProgramBlock(int32_t s, void *state, uint8_t *bytes, int16_t count, int16_t address, int16_t *bits) {
    RECORD(RAVO_ENTRY_PROGRAM_BLOCK, ARG(s), PTR(state), PTR(bytes), ARG(count), ARG(address), PTR(bits));
}
int32_t RavoTransfer(int32_t s, int32_t a, int16_t b, int32_t c, int32_t d, int16_t e, int16_t f) {
    RECORD(RAVO_ENTRY_TRANSFER, ARG(s), ARG(a), ARG(b), ARG(c), ARG(d), ARG(e), ARG(f));
}
int32_t RavoGetTransfer(int32_t s, int32_t a, int32_t b, int16_t c, int16_t d) {
    RECORD(RAVO_ENTRY_GET_TRANSFER, ARG(s), ARG(a), ARG(b), ARG(c), ARG(d));
}
int32_t RavoSendTransfer(int32_t s, int32_t a, int16_t b) { RECORD(RAVO_ENTRY_SEND_TRANSFER, ARG(s), ARG(a), ARG(b)); }
int32_t RavoSendSleep(int32_t s) { RECORD(RAVO_ENTRY_SEND_SLEEP, ARG(s)); }
int32_t RavoLookForSleep(int32_t s, int16_t a) { RECORD(RAVO_ENTRY_LOOK_FOR_SLEEP, ARG(s), ARG(a)); }
int32_t RavoGetAck(int32_t s, int32_t a, int16_t b) { RECORD(RAVO_ENTRY_GET_ACK, ARG(s), ARG(a), ARG(b)); }
int32_t RavoSendAck(int32_t s, int32_t a, int16_t b) { RECORD(RAVO_ENTRY_SEND_ACK, ARG(s), ARG(a), ARG(b)); }
int32_t RavoGetAdapterSpec(int32_t s, RavoAdapterRecord *r) { RECORD(RAVO_ENTRY_GET_ADAPTER_SPEC, ARG(s), PTR(r)); }

int32_t RavoBlockStream(int32_t s, uint8_t *block, int16_t length) {
    RECORD(RAVO_ENTRY_BLOCK_STREAM, ARG(s), PTR(block), ARG(length));
}
int32_t RavoReadPacket(int32_t s, void *state, int16_t page, uint8_t *buffer, int16_t max) {
    RECORD(RAVO_ENTRY_READ_PACKET, ARG(s), PTR(state), ARG(page), PTR(buffer), ARG(max));
}
int32_t RavoWritePacket(int32_t s, void *state, int16_t page, const uint8_t *data, int16_t length) {
    RECORD(RAVO_ENTRY_WRITE_PACKET, ARG(s), PTR(state), ARG(page), PTR(data), ARG(length));
}
/* Only the address and the length are recorded and the bytes are not touched, so the length need
   not match the buffer: the forwarding test passes 1024 with a block of 16 bytes. */
int32_t RavoBlockIO(int32_t s, uint8_t *block, int16_t length) {
    RECORD(RAVO_ENTRY_BLOCK_IO, ARG(s), PTR(block), ARG(length));
}
int32_t RavoExtendedReadPage(int32_t s, void *state, int16_t page, uint8_t *buffer, int16_t mode) {
    RECORD(RAVO_ENTRY_EXTENDED_READ_PAGE, ARG(s), PTR(state), ARG(page), PTR(buffer), ARG(mode));
}
int32_t RavoProgramByte(int32_t s, void *state, int16_t value, int16_t address, int16_t mode, int16_t *bits,
                        int16_t force) {
    RECORD(RAVO_ENTRY_PROGRAM_BYTE, ARG(s), PTR(state), ARG(value), ARG(address), ARG(mode), PTR(bits), ARG(force));
}
int32_t RavoStrongAccess(int32_t s, void *state) { RECORD(RAVO_ENTRY_STRONG_ACCESS, ARG(s), PTR(state)); }
int32_t RavoStrongAlarmAccess(int32_t s, void *state) { RECORD(RAVO_ENTRY_STRONG_ALARM_ACCESS, ARG(s), PTR(state)); }
int32_t RavoAutoOverDrive(int32_t s, void *state, int16_t mode) {
    RECORD(RAVO_ENTRY_AUTO_OVER_DRIVE, ARG(s), PTR(state), ARG(mode));
}
int32_t RavoAccess(int32_t s, void *state) { RECORD(RAVO_ENTRY_ACCESS, ARG(s), PTR(state)); }
int32_t RavoOverAccess(int32_t s, void *state) { RECORD(RAVO_ENTRY_OVER_ACCESS, ARG(s), PTR(state)); }
int32_t RavoFirst(int32_t s, void *state) { RECORD(RAVO_ENTRY_FIRST, ARG(s), PTR(state)); }
int32_t RavoNext(int32_t s, void *state) { RECORD(RAVO_ENTRY_NEXT, ARG(s), PTR(state)); }
int32_t RavoRom(int32_t s, void *state, int16_t rom[8]) {
    /* A rom[0] of 0 asks for the number, so the scripted one is copied out whatever the scripted
       result is. A nonzero rom[0] leaves the caller's array as it was, as with the 0x0C of the
       forwarding test. */
    if (rom[0] == 0) memcpy(rom, control.rom, sizeof control.rom);
    RECORD(RAVO_ENTRY_ROM, ARG(s), PTR(state), PTR(rom));
}
int32_t RavoFirstAlarm(int32_t s, void *state) { RECORD(RAVO_ENTRY_FIRST_ALARM, ARG(s), PTR(state)); }
int32_t RavoNextAlarm(int32_t s, void *state) { RECORD(RAVO_ENTRY_NEXT_ALARM, ARG(s), PTR(state)); }
int32_t RavoFamilySearchSetup(int32_t s, void *state, int16_t family) {
    RECORD(RAVO_ENTRY_FAMILY_SEARCH_SETUP, ARG(s), PTR(state), ARG(family));
}
int32_t RavoSkipFamily(int32_t s, void *state) { RECORD(RAVO_ENTRY_SKIP_FAMILY, ARG(s), PTR(state)); }
