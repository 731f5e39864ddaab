#include "ravoact/chip_link.h"

#include "platform/tick.h"
#include "ravoact/chip_codes.h"
#include "ravoser/bus/bus_state.h"
#include "ravoser/bus/driver.h"
#include "ravoser/port/com_port.h"

namespace ravo::act {
namespace {

using ser::kPortCount;

ChipPort chipPorts[kPortCount];

// ---- The chip as the driver mirrors it ------------------------------------

int SpeedIndex(uint8_t field) { return field == chip::kSpeedOverdrive ? 2 : (field == chip::kSpeedFlexible ? 1 : 0); }

struct Step {
    int answers;
    uint64_t ns;
};

// What one byte sent does to the mirrored state: the answers it brings and
// its bus time.
Step MirrorCommand(ChipMirror &m, uint8_t byte) {
    if ((byte & 0x81) == 0x01) {  // configuration
        const uint8_t parameter = (byte >> 4) & 7, code = (byte >> 1) & 7;
        if (parameter == chip::kStrongPullup) m.pullupCode = code;
        if (parameter == chip::kProgramPulse) m.programCode = code;
        return {parameter != 0 || code != 0 ? 1 : 0, 0};
    }
    if ((byte & 0x81) != 0x81) return {0, 0};
    const uint8_t function = (byte >> 5) & 3, field = (byte >> 2) & 3;
    const bool flag = (byte & 0x02) != 0;
    switch (function) {
    case 0: {  // single bit
        m.speedField = field;
        const uint64_t ns = chip::kSlotNs[SpeedIndex(field)];
        if (!flag) return {1, ns};
        if (m.pullupCode == chip::kInfiniteCode) {
            m.pulseHeld = true;
            m.pulseCommand = byte;
            return {1, ns};
        }
        return {2, ns};
    }
    case 1:
        if (flag) return {0, 0};
        m.speedField = field;
        m.accelerator = (byte & 0x10) != 0;
        return {0, 0};
    case 2:
        if (flag) return {0, 0};
        m.speedField = field;
        return {1, chip::kResetNs[SpeedIndex(field)]};
    default:
        if (byte == chip::kEnterDataMode) {
            m.dataMode = true;
            m.pendingE3 = false;
            return {0, 0};
        }
        if (byte == chip::kEndPulse) {
            const bool held = m.pulseHeld;
            m.pulseHeld = false;
            return {held ? 1 : 0, 0};
        }
        if ((byte & 0xED) == 0xED) {
            const bool programming = (byte & 0x10) != 0;
            const uint8_t code = programming ? m.programCode : m.pullupCode;
            if (code == chip::kInfiniteCode) {
                m.pulseHeld = true;
                m.pulseCommand = byte;
                return {0, 0};
            }
            return {1, programming ? chip::kProgramPulseNs : 0};
        }
        return {0, 0};
    }
}

Step MirrorTake(ChipMirror &m, uint8_t byte) {
    if (!m.dataMode) return MirrorCommand(m, byte);
    if (m.pendingE3) {
        m.pendingE3 = false;
        if (byte != chip::kEnterCommandMode) {
            m.dataMode = false;
            return MirrorCommand(m, byte);
        }
    } else if (byte == chip::kEnterCommandMode) {
        m.pendingE3 = true;
        return {0, 0};
    }
    const int slots = m.accelerator ? chip::kSlotsPerSearchByte : chip::kSlotsPerByte;
    return {1, static_cast<uint64_t>(slots) * chip::kSlotNs[SpeedIndex(m.speedField)]};
}

// ---- An exchange as the bytes on the line ---------------------------------

constexpr int16_t kInserted = -1;  // a byte the link put in: a switch, F1

struct Wire {
    static constexpr int kCapacity = 3 * Exchange::kCapacity + 16;
    uint8_t bytes[kCapacity];
    uint32_t ns[kCapacity];
    uint8_t answers[kCapacity];
    int16_t owner[kCapacity];
    int count = 0;
    int totalAnswers = 0;
    ChipMirror after;
    bool ok = true;

    void put(ChipMirror &m, uint8_t byte, int16_t item) {
        if (count == kCapacity) {
            ok = false;
            return;
        }
        const Step step = MirrorTake(m, byte);
        bytes[count] = byte;
        ns[count] = static_cast<uint32_t>(step.ns);
        answers[count] = static_cast<uint8_t>(step.answers);
        owner[count] = item;
        totalAnswers += step.answers;
        ++count;
    }
};

// The link state of each port: exchanges on different ports at once never share it.
Wire wires[kPortCount];

// A Data-Mode byte with the switches it needs: into Data Mode, the
// accelerator on or off at the byte's speed, E3 doubled.
void PutData(Wire &wire, ChipMirror &m, const ExchangeItem &item, int16_t owner) {
    const bool accelerated = item.kind == ItemKind::Search;
    if (!m.dataMode || m.accelerator != accelerated || m.speedField != item.speedField) {
        if (m.dataMode) wire.put(m, chip::kEnterCommandMode, kInserted);
        if (m.accelerator != accelerated || m.speedField != item.speedField)
            wire.put(m, chip::Accelerator(accelerated, item.speedField), kInserted);
        wire.put(m, chip::kEnterDataMode, kInserted);
    }
    if (item.value == chip::kEnterCommandMode) wire.put(m, chip::kEnterCommandMode, owner);
    wire.put(m, item.value, owner);
}

// The items with the switches they need, from the mirrored state on, after
// a deferred byte unless it is to wait.
void Expand(const ChipPort &chip, const Exchange &exchange, Wire &wire, bool withDeferred = true) {
    ChipMirror m = chip.mirror;
    wire.count = 0;
    wire.totalAnswers = 0;
    wire.ok = !exchange.full();
    if (chip.deferred && withDeferred) PutData(wire, m, {ItemKind::Data, chip.deferredByte, chip.deferredSpeed}, kInserted);
    for (int i = 0; i < exchange.items(); ++i) {
        const ExchangeItem &item = exchange.item(i);
        const int16_t index = static_cast<int16_t>(i);
        if (m.pulseHeld && !(item.kind == ItemKind::Command && item.value == chip::kEndPulse))
            wire.put(m, chip::kEndPulse, kInserted);
        if (item.kind == ItemKind::Command) {
            if (m.dataMode) wire.put(m, chip::kEnterCommandMode, kInserted);
            wire.put(m, item.value, index);
            continue;
        }
        PutData(wire, m, item, index);
    }
    wire.after = m;
}

// ---- Line rates -----------------------------------------------------------

constexpr uint32_t kRatesFastFirst[] = {115200, 57600, 19200, 9600};
constexpr uint32_t kBaseRate = 9600;

uint64_t BitTimeNs(uint32_t rate) { return 1000000000ull / rate; }

struct Plan {
    bool fits;
    uint64_t doneNs;
};

// The exchange at a rate, from an idle chip: whether a byte would arrive
// while the chip carries out one and holds another, and when the last answer
// is in.
Plan PlanAt(const Wire &wire, uint32_t rate) {
    const uint64_t bit = BitTimeNs(rate), character = 10 * bit;
    Plan plan{true, 0};
    uint64_t lastStart = 0, busyUntil = 0, sendFree = 0;
    for (int k = 0; k < wire.count; ++k) {
        const uint64_t arrival = static_cast<uint64_t>(k) * character + character - bit / 2;
        if (lastStart > arrival) plan.fits = false;
        const uint64_t start = arrival > busyUntil ? arrival : busyUntil;
        lastStart = start;
        busyUntil = start + chip::WithTolerance(wire.ns[k]);
        for (int a = 0; a < wire.answers[k]; ++a) {
            sendFree = (busyUntil > sendFree ? busyUntil : sendFree) + character;
        }
    }
    plan.doneNs = sendFree > busyUntil ? sendFree : busyUntil;
    const uint64_t sent = static_cast<uint64_t>(wire.count) * character;
    if (sent > plan.doneNs) plan.doneNs = sent;
    return plan;
}

// The rate for the exchange: the present one while the chip keeps up with it
// and a faster one would not save more than switching costs; else the
// fastest at which it keeps up.
uint32_t ChooseRate(const ChipPort &chip, const Wire &wire) {
    const Plan now = PlanAt(wire, chip.rate);
    uint32_t best = kBaseRate;
    Plan bestPlan = PlanAt(wire, kBaseRate);
    for (uint32_t rate : kRatesFastFirst) {
        if (rate > chip.maxRate) continue;
        const Plan plan = PlanAt(wire, rate);
        if (plan.fits) {
            best = rate;
            bestPlan = plan;
            break;
        }
    }
    if (!now.fits || best == chip.rate) return best;
    const uint64_t switchNs = 20 * BitTimeNs(chip.rate) + 20 * BitTimeNs(best) + 2000ull * chip.latencyUs + 1000000;
    return now.doneNs > bestPlan.doneNs + switchNs ? best : chip.rate;
}

// ---- Writing and reading --------------------------------------------------

constexpr int16_t kReadMarginMs = 30;

int16_t TimeoutMs(const ChipPort &chip, uint64_t doneNs) {
    const uint64_t ms = doneNs / 1000000 + kReadMarginMs + 2 * chip.latencyUs / 1000;
    return static_cast<int16_t>(ms > 10000 ? 10000 : ms);
}

// Sends the bytes and reads `expected` answers; true when they all came and
// nothing more is waiting.
bool WriteRead(int port, const uint8_t *bytes, int count, uint8_t *answers, int expected, int16_t timeoutMs) {
    if (ser::ComWrite(port, 0, static_cast<int16_t>(count), bytes) != 1) return false;
    if (expected == 0) return true;
    int16_t waiting = 0;
    const int16_t got = ser::ComRead(port, timeoutMs, static_cast<int16_t>(expected), answers, &waiting);
    return got == expected && waiting == 0;
}

void NoteLatency(ChipPort &chip, uint64_t startUs, uint64_t lineNs) {
    const uint64_t wallUs = platform::TickMicroseconds() - startUs;
    const uint64_t lineUs = lineNs / 1000;
    const uint64_t beyond = wallUs > lineUs ? wallUs - lineUs : 0;
    chip.latencyUs = static_cast<uint32_t>((3ull * chip.latencyUs + (beyond > 100000 ? 100000 : beyond)) / 4);
}

// ---- Master reset and configuration ---------------------------------------

constexpr int16_t kBreakMs = 2;
constexpr uint32_t kAfterBreakMs = 3;
constexpr uint32_t kAfterTimingByteMs = 2;
constexpr uint8_t kTimingByte = chip::BusReset(chip::kSpeedStandard);
constexpr int16_t kConfigTimeoutMs = 30;

// The configuration the driver depends on, and the rate read back last: its
// answers show that the chip is there and in step.
constexpr uint8_t kConfiguration[] = {
    chip::ConfigWrite(chip::kSlewRate, chip::kSlewRateCode),
    chip::ConfigWrite(chip::kWrite1Low, chip::kWrite1LowCode),
    chip::ConfigWrite(chip::kSampleOffset, chip::kSampleOffsetCode),
    chip::ConfigWrite(chip::kStrongPullup, chip::kInfiniteCode),
    chip::ConfigWrite(chip::kProgramPulse, chip::kProgramPulseCode),
    chip::ConfigRead(chip::kRate),
};

void ResetMirror(ChipPort &chip) {
    chip.mirror = ChipMirror{};
    chip.mirror.pullupCode = chip::kInfiniteCode;
    chip.mirror.programCode = chip::kProgramPulseCode;
    chip.level = RAVO_LEVEL_NORMAL;
    chip.rate = kBaseRate;
}

// Break, the timing byte at 9600 baud, the configuration; true when every
// answer came as the chip gives it.
bool MasterResetAndConfigure(int port) {
    ser::ComSetSpeed(port, kBaseRate);
    ser::ComPurge(port);
    ser::ComBreakSignal(port, kBreakMs);
    platform::SleepMs(kAfterBreakMs);
    ser::ComPurge(port);
    if (ser::ComWrite(port, 0, 1, &kTimingByte) != 1) return false;
    platform::SleepMs(kAfterTimingByteMs);
    ser::ComPurge(port);
    uint8_t answers[sizeof kConfiguration] = {};
    if (!WriteRead(port, kConfiguration, sizeof kConfiguration, answers, sizeof kConfiguration, kConfigTimeoutMs))
        return false;
    for (std::size_t i = 0; i + 1 < sizeof kConfiguration; ++i)
        if (answers[i] != chip::WriteAnswer(kConfiguration[i])) return false;
    return answers[sizeof kConfiguration - 1] == chip::ReadAnswer(chip::RateCode(kBaseRate));
}

// The rate write, its echo read at the old rate, then the host's side; when
// the echo did not come in step, or `verify`, the rate read back at the new
// one. 0, or RAVO_E_SLOT after the chip was set up again at 9600.
int16_t SwitchRate(int32_t session, uint32_t rate, bool verify) {
    const int port = ser::PortOfSession(session);
    ChipPort &chip = ChipPortOf(port);
    Exchange exchange;
    const uint8_t write = chip::ConfigWrite(chip::kRate, chip::RateCode(rate));
    exchange.command(write);
    Wire &wire = wires[port];
    // A deferred byte waits for the exchange that asked for the new rate.
    Expand(chip, exchange, wire, false);
    uint8_t answers[8] = {};
    const bool echoed = wire.ok && wire.totalAnswers <= static_cast<int>(sizeof answers) &&
                        WriteRead(port, wire.bytes, wire.count, answers, wire.totalAnswers,
                                  TimeoutMs(chip, PlanAt(wire, chip.rate).doneNs)) &&
                        answers[wire.totalAnswers - 1] == chip::WriteAnswer(write);
    chip.mirror = wire.after;
    chip.level = RAVO_LEVEL_NORMAL;
    if (ser::ComSetSpeed(port, static_cast<int32_t>(rate)) != 1) {
        ResyncChip(session);
        return RAVO_E_SLOT;
    }
    chip.rate = rate;
    if (echoed && !verify) return 0;
    if (!echoed) platform::SleepMs(5);
    ser::ComPurge(port);
    const uint8_t read = chip::ConfigRead(chip::kRate);
    uint8_t answer = 0;
    if (WriteRead(port, &read, 1, &answer, 1, kConfigTimeoutMs) && answer == chip::ReadAnswer(chip::RateCode(rate)))
        return 0;
    ResyncChip(session);
    return RAVO_E_SLOT;
}

int16_t Resynced(int32_t session) { return ResyncChip(session) ? RAVO_E_SLOT : RAVO_E_ADAPTER; }

}  // namespace

ChipPort &ChipPortOf(int port) { return chipPorts[RavoHandlePort(port)]; }

bool IsChipPort(int32_t session) {
    const int port = ser::PortOfSession(session);
    return ser::BusStateOf(port).setUp == 1 && ChipPortOf(port).active;
}

void ResetChipPortsForTests() {
    for (ChipPort &chip : chipPorts) chip = ChipPort{};
}

bool ResyncChip(int32_t session) {
    const int port = ser::PortOfSession(session);
    ChipPort &chip = ChipPortOf(port);
    ResetMirror(chip);
    return MasterResetAndConfigure(port);
}

bool DetectChip(int32_t session) {
    const int port = ser::PortOfSession(session);
    ChipPort &chip = ChipPortOf(port);
    chip = ChipPort{};
    ResetMirror(chip);
    if (!MasterResetAndConfigure(port)) return false;
    chip.active = true;
    chip.maxRate = chip::kRates[3];
    if (SwitchRate(session, chip.maxRate, true) != 0) chip.maxRate = kBaseRate;
    // A first reset tells the revision and whether the programming voltage is there.
    Exchange exchange;
    exchange.command(chip::BusReset(chip::kSpeedStandard));
    ExchangeAnswers answers;
    if (RunExchange(session, exchange, answers) != 0 || !chip::IsResetAnswer(answers.bytes[0])) {
        chip.active = false;
        return false;
    }
    chip.revision = chip::Revision(answers.bytes[0]);
    chip.programmingVoltage = chip::ProgrammingVoltage(answers.bytes[0]);
    return true;
}

int16_t RunExchange(int32_t session, const Exchange &exchange, ExchangeAnswers &answers) {
    const int port = ser::PortOfSession(session);
    ChipPort &chip = ChipPortOf(port);
    Wire &wire = wires[port];
    Expand(chip, exchange, wire);
    if (!wire.ok) return RAVO_E_BLOCK;
    const uint32_t rate = ChooseRate(chip, wire);
    if (rate != chip.rate) {
        const int16_t switched = SwitchRate(session, rate, false);
        if (switched != 0) return switched;
        Expand(chip, exchange, wire);
    }
    chip.deferred = false;
    const Plan plan = PlanAt(wire, chip.rate);
    static uint8_t received[kPortCount][Wire::kCapacity];
    uint8_t *in = received[port];
    const uint64_t startUs = platform::TickMicroseconds();
    if (!WriteRead(port, wire.bytes, wire.count, in, wire.totalAnswers, TimeoutMs(chip, plan.doneNs)))
        return Resynced(session);
    NoteLatency(chip, startUs, plan.doneNs);
    // Each answer to its item; an inserted F1 brings the ended pulse's answer.
    ChipMirror before = chip.mirror;
    answers.count = 0;
    int next = 0;
    for (int k = 0; k < wire.count; ++k) {
        for (int a = 0; a < wire.answers[k]; ++a, ++next) {
            if (wire.owner[k] != kInserted) {
                answers.bytes[answers.count++] = in[next];
            } else if (wire.bytes[k] == chip::kEndPulse && !chip::AnswersCommand(before.pulseCommand, in[next])) {
                return Resynced(session);
            }
        }
        if (wire.bytes[k] == chip::kEndPulse) before.pulseHeld = false;
    }
    chip.mirror = wire.after;
    if (!chip.mirror.pulseHeld) chip.level = RAVO_LEVEL_NORMAL;
    return 0;
}

int16_t EndHeldPulse(int32_t session) {
    ChipPort &chip = ChipPortOf(ser::PortOfSession(session));
    if (!chip.mirror.pulseHeld) return 0;
    Exchange exchange;
    exchange.command(chip::kEndPulse);
    ExchangeAnswers answers;
    const int16_t result = RunExchange(session, exchange, answers);
    if (result != 0) return result;
    return chip::AnswersCommand(chip.mirror.pulseCommand, answers.bytes[0]) ? 0 : Resynced(session);
}

}  // namespace ravo::act
