// Resets, bits, bytes, blocks, levels, speed and the programming pulse on
// the active adapter.
#include "ravoact/chip_bus.h"

#include "ravo_driver.h"
#include "ravoact/chip_codes.h"
#include "ravoact/chip_link.h"
#include "ravoact/chip_search.h"
#include "ravoser/bus/driver.h"

namespace ravo::act::chip {
namespace {

// The reference leads into the per-port table, so a speed, level or voltage flag written through
// it is still there on the next call.
ChipPort &PortOf(int32_t session) { return ChipPortOf(ser::PortOfSession(session)); }

// The exchange, retried once when the chip had lost step and answers again:
// for the entries a repetition cannot harm (a reset, a pulse's end).
int16_t RunRepeatable(int32_t session, const Exchange &exchange, ExchangeAnswers &answers) {
    // RAVO_E_SLOT means the chip has just been set up again at 9600 baud, so the second run starts
    // from a fresh mirror. RAVO_E_ADAPTER is passed on without a retry.
    const int16_t result = RunExchange(session, exchange, answers);
    return result == RAVO_E_SLOT ? RunExchange(session, exchange, answers) : result;
}

// ResultOf keeps two bits and the four cases cover all their values, so the return after the
// switch is not reached.
int16_t ResetAnswerResult(uint8_t answer) {
    switch (ResultOf(answer)) {
    case ResetResult::Presence: return RAVO_RESET_PRESENCE;
    case ResetResult::Alarm: return RAVO_RESET_ALARM;
    case ResetResult::NoDevice: return RAVO_RESET_NO_DEVICE;
    case ResetResult::Shorted: return RAVO_E_SHORTED;
    }
    return RAVO_RESET_NO_ECHO;
}

// A level primed for after this kind of slot, as the commands that give it:
// the strong pull-up with the slot's own P bit, the programming level as an
// infinite pulse after it. Nothing when none waits.
bool PrimedFor(ChipPort &chip, int16_t after, int16_t &level) {
    // Priming for the other kind of slot is left waiting. A match is used up here, before anything
    // is sent, so a failed exchange does not leave it for a later slot. A primed normal level is
    // used up too, but returns false.
    if (chip.primedKind != after) return false;
    chip.primedKind = RAVO_PRIMED_NOW;
    level = chip.primedLevel;
    return level == RAVO_LEVEL_STRONG_PULLUP || level == RAVO_LEVEL_PROGRAM;
}

// The length must be set before the pulse starts, as the pulse runs with the code in force: 0x2F,
// then 0xFD. The configuration write adds one answer after the slot's own and the endless pulse
// none, so the slot's answer stays at index 0.
void AddProgramLevel(Exchange &exchange) {
    exchange.command(ConfigWrite(kProgramPulse, kInfiniteCode));
    exchange.command(Pulse(true));
}

// Answers of commands that repeat the command's bits, checked; RAVO_E_SLOT
// after a resync when one is out of step.
int16_t CheckCommandAnswer(int32_t session, uint8_t command, uint8_t answer) {
    // Only bits 7..2 are compared, since the low two carry the bit read: command 0x91 accepts 0x90
    // to 0x93.
    if (AnswersCommand(command, answer)) return 0;
    return ResyncChip(session) ? RAVO_E_SLOT : RAVO_E_ADAPTER;
}

}  // namespace

uint8_t SpeedFieldOf(int32_t session) {
    switch (PortOf(session).speed) {
    case RAVO_SPEED_OVERDRIVE: return kSpeedOverdrive;
    case RAVO_SPEED_FLEXIBLE: return kSpeedFlexible;
    default: return kSpeedStandard;
    }
}

int16_t TouchReset(int32_t session) {
    const int16_t check = ser::CheckPort(session);
    if (check != 0) return check;
    NoteTraffic(session);
    Exchange exchange;
    exchange.command(BusReset(SpeedFieldOf(session)));
    ExchangeAnswers answers;
    const int16_t result = RunRepeatable(session, exchange, answers);
    if (result != 0) return result;
    const uint8_t answer = answers.bytes[0];
    if (!IsResetAnswer(answer)) return ResyncChip(session) ? RAVO_E_SLOT : RAVO_E_ADAPTER;
    // TrelLevel and Pulsed rely on this flag, so each reset in step refreshes it, even when no
    // device answers.
    PortOf(session).programmingVoltage = ProgrammingVoltage(answer);
    const int16_t presence = ResetAnswerResult(answer);
    if (RavoResetFoundDevice(presence)) NoteReset(session);
    return presence;
}

int16_t TouchBit(int32_t session, int16_t bit) {
    const int16_t check = ser::CheckPort(session);
    if (check != 0) return check;
    NoteTraffic(session);
    ChipPort &chip = PortOf(session);
    int16_t level = RAVO_LEVEL_NORMAL;
    const bool primed = PrimedFor(chip, RAVO_PRIMED_AFTER_BIT, level);
    // The pull-up code is set to infinite at set-up, so a slot with P set answers once and the
    // pull-up then holds until F1. Writing 1 at standard speed with the pull-up gives 0x93.
    const uint8_t command = SingleBit(bit & 1, SpeedFieldOf(session), primed && level == RAVO_LEVEL_STRONG_PULLUP);
    Exchange exchange;
    exchange.command(command);
    if (primed && level == RAVO_LEVEL_PROGRAM) AddProgramLevel(exchange);
    ExchangeAnswers answers;
    const int16_t result = RunExchange(session, exchange, answers);
    if (result != 0) return result;
    const int16_t inStep = CheckCommandAnswer(session, command, answers.bytes[0]);
    if (inStep != 0) return inStep;
    // RunExchange only puts the level back to normal when no pulse is held, so a level that now
    // holds must be recorded here.
    if (primed) chip.level = level;
    return static_cast<int16_t>(BitRead(answers.bytes[0]));
}

int16_t TouchByte(int32_t session, int16_t byte) {
    const int16_t check = ser::CheckPort(session);
    if (check != 0) return check;
    ChipPort &chip = PortOf(session);
    const uint8_t value = static_cast<uint8_t>(byte);
    int16_t level = RAVO_LEVEL_NORMAL;
    const bool primed = PrimedFor(chip, RAVO_PRIMED_AFTER_BYTE, level);
    // A deferred byte causes no exchange here, and the value written is returned as the byte read.
    // A primed byte is not offered for deferral, because its level has to follow its last slot at
    // once.
    if (!primed && DeferSearchCommand(session, value)) return value;
    NoteTraffic(session);
    const uint8_t speed = SpeedFieldOf(session);
    Exchange exchange;
    ExchangeAnswers answers;
    // A Data Mode byte has no P bit, so this byte goes out as single-bit commands, least
    // significant bit first.
    if (primed && level == RAVO_LEVEL_STRONG_PULLUP) {
        // Eight single bits, the last with the pull-up that then holds.
        for (int i = 0; i < kSlotsPerByte; ++i) exchange.command(SingleBit((value >> i) & 1, speed, i == 7));
        const int16_t result = RunExchange(session, exchange, answers);
        if (result != 0) return result;
        uint8_t read = 0;
        // Each slot brings exactly one answer, the last included, so answer i belongs to item i.
        // Ones read in slots 2 and 6 alone give 0x44.
        for (int i = 0; i < kSlotsPerByte; ++i) {
            const int16_t inStep = CheckCommandAnswer(session, exchange.item(i).value, answers.bytes[i]);
            if (inStep != 0) return inStep;
            read = static_cast<uint8_t>(read | (BitRead(answers.bytes[i]) << i));
        }
        chip.level = level;
        return read;
    }
    exchange.data(value, speed);
    if (primed) AddProgramLevel(exchange);
    const int16_t result = RunExchange(session, exchange, answers);
    if (result != 0) return result;
    if (primed) chip.level = level;
    return answers.bytes[0];
}

int16_t BlockStream(int32_t session, uint8_t *block, int16_t length) {
    if (length > RAVO_MAX_BLOCK_LENGTH) return RAVO_E_BLOCK;
    const int16_t check = ser::CheckPort(session);
    if (check != 0) return check;
    // An empty or negative length is returned as it came, after the port check and without
    // traffic.
    if (length <= 0) return length;
    NoteTraffic(session);
    const uint8_t speed = SpeedFieldOf(session);
    Exchange exchange;
    for (int i = 0; i < length; ++i) exchange.data(block[i], speed);
    ExchangeAnswers answers;
    const int16_t result = RunExchange(session, exchange, answers);
    if (result != 0) return result;
    // The block is overwritten only after the whole exchange succeeded, so a failure leaves the
    // caller's bytes as they were. A 0xE3 is doubled on the line but brings one answer, which
    // keeps the indexes aligned.
    for (int i = 0; i < length; ++i) block[i] = answers.bytes[i];
    return length;
}

int16_t TrelLevel(int32_t session, int16_t operation, int16_t level, int16_t primed) {
    const int16_t check = ser::CheckPort(session);
    if (check != 0) return check;
    ChipPort &chip = PortOf(session);
    if (operation != RAVO_BUS_SET) return chip.level;
    const bool known = level == RAVO_LEVEL_NORMAL || level == RAVO_LEVEL_STRONG_PULLUP ||
                       (level == RAVO_LEVEL_PROGRAM && chip.programmingVoltage);
    if (primed < RAVO_PRIMED_NOW || primed > RAVO_PRIMED_AFTER_BYTE || !known) return RAVO_E_UNSUPPORTED;
    // Priming sends nothing: the level waits for the next matching slot, replaces one primed
    // earlier, and the present level is returned.
    if (primed != RAVO_PRIMED_NOW) {
        chip.primedKind = primed;
        chip.primedLevel = level;
        return chip.level;
    }
    NoteTraffic(session);
    if (level == chip.level) return chip.level;
    // One held pulse must end before another starts. Ending it goes through RunExchange, which
    // sets chip.level back to normal, so the normal level needs no command of its own.
    const int16_t ended = EndHeldPulse(session);
    if (ended != 0) return ended;
    if (level == RAVO_LEVEL_NORMAL) return chip.level;
    Exchange exchange;
    if (level == RAVO_LEVEL_PROGRAM) {
        AddProgramLevel(exchange);
    } else {
        exchange.command(Pulse(false));
    }
    ExchangeAnswers answers;
    const int16_t result = RunExchange(session, exchange, answers);
    if (result != 0) return result;
    chip.level = level;
    return chip.level;
}

int16_t TrelCom(int32_t session, int16_t operation, int16_t speed) {
    const int16_t check = ser::CheckPort(session);
    if (check != 0) return check;
    ChipPort &chip = PortOf(session);
    if (operation == RAVO_BUS_READ) return chip.speed;
    const bool served = speed == RAVO_SPEED_NORMAL || speed == RAVO_SPEED_OVERDRIVE || speed == RAVO_SPEED_FLEXIBLE;
    if (operation != RAVO_BUS_SET || !served) return RAVO_E_UNSUPPORTED;
    // Nothing is sent: later commands carry the speed in their SS field, and the link switches
    // Data Mode bytes when their speed differs.
    chip.speed = speed;
    return chip.speed;
}

namespace {

// The timed programming pulse, then what `then` adds; RAVO_E_UNSUPPORTED
// where the chip reports no programming voltage.
template <typename Then>
int16_t Pulsed(int32_t session, Then then, ExchangeAnswers &answers) {
    if (ser::ValidSession(session) != 1) return RAVO_E_SESSION;
    const int16_t check = ser::CheckPort(session);
    if (check != 0) return check;
    if (!PortOf(session).programmingVoltage) return RAVO_E_UNSUPPORTED;
    NoteTraffic(session);
    // The pulse's length is set again only after the programming level made it infinite.
    const bool setLength = PortOf(session).mirror.programCode != kProgramPulseCode;
    Exchange exchange;
    if (setLength) exchange.command(ConfigWrite(kProgramPulse, kProgramPulseCode));
    exchange.command(Pulse(true));
    then(exchange);
    const int16_t result = RunExchange(session, exchange, answers);
    if (result != 0) return result;
    // The length write answers first, if sent, and moves the pulse's answer to index 1. With a
    // byte read added there are three answers; the third moves to index 0 and the count drops from
    // 3 to 1.
    const int pulseAnswer = setLength ? 1 : 0;
    const int16_t inStep = CheckCommandAnswer(session, Pulse(true), answers.bytes[pulseAnswer]);
    if (inStep != 0) return inStep;
    // What `then` added answers after the pulse.
    for (int i = 0; i + pulseAnswer + 1 < answers.count; ++i) answers.bytes[i] = answers.bytes[i + pulseAnswer + 1];
    answers.count -= pulseAnswer + 1;
    return 0;
}

}  // namespace

int16_t ProgramPulse(int32_t session) {
    ExchangeAnswers answers;
    const int16_t result = Pulsed(session, [](Exchange &) {}, answers);
    return result != 0 ? result : 1;
}

int16_t ProgramPulseThenRead(int32_t session) {
    const uint8_t speed = SpeedFieldOf(session);
    ExchangeAnswers answers;
    const int16_t result = Pulsed(session, [speed](Exchange &exchange) { exchange.data(0xFF, speed); }, answers);
    // Pulsed has already removed the answers before it, so index 0 holds the byte read after the
    // pulse.
    return result != 0 ? result : answers.bytes[0];
}

}  // namespace ravo::act::chip
