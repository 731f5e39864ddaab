/*
 * Routes each 1-Wire bus operation to one of two implementations: the chip code for an active
 * adapter, the serial driver for a passive one. Setup decides which applies by opening the port
 * and probing for the active adapter, and records the outcome in per-port state. The later calls
 * ask IsChipPort again each time and pass on the chosen side's result. CanProgram and
 * GetAdapterSpec answer from that per-port state or the serial driver, so Setup has to come before
 * them.
 */
#include "ravoact/bus_dispatch.h"

#include <cstdio>
#include <cstring>

#include "ravoact/chip_bus.h"
#include "ravoact/chip_link.h"
#include "ravoact/chip_search.h"
#include "ravoser/bus/bus_state.h"
#include "ravoser/bus/driver.h"
#include "ravoser/port/com_port.h"

namespace ravo::act {
namespace {

constexpr int16_t kSetUp = 1;
constexpr int16_t kNoAdapter = 3;
// Reported as it stands for a passive adapter, not read back from the port.
constexpr uint32_t kPassiveRate = 115200;

// What the passive adapters can do, by kind: kind 0 gives the programming
// level, kind 1 the strong pull-up; neither overdrive.
uint16_t PassiveAbilities(uint16_t kind) {
    // Every kind other than 0 takes the second branch, not kind 1 alone.
    return kind == 0 ? RAVO_ADAPTER_PROGRAM_PULSE : RAVO_ADAPTER_STRONG_PULLUP;
}

}  // namespace

// The active adapter first: no answer to its detection means the passive
// adapter, set up as the serial driver sets it up.
int16_t Setup(int32_t session) {
    if (ser::ValidSession(session) != 1) return RAVO_E_SESSION;
    const int port = ser::PortOfSession(session);
    ser::PortBusState &state = ser::BusStateOf(port);
    // A port already set up is neither reopened nor probed again, and its search state is kept.
    if (state.setUp == 1) return kSetUp;
    chip::ForgetSearch(session);
    // A port that fails to open returns here with setUp still not 1, so a later call tries again
    // from the start.
    if (ser::ComOpen(port, ser::kResetBaud) == 0) return kNoAdapter;
    if (DetectChip(session)) {
        // ser::Setup is not called on this path, so the shared state is filled in here; CanProgram
        // answers RAVO_E_PORT until setUp is 1.
        state.setUp = 1;
        state.busLevel = RAVO_LEVEL_NORMAL;
        return kSetUp;
    }
    // Cleared before the serial driver takes over, so that no mark from an earlier active adapter
    // stays on the port.
    ChipPortOf(port).active = false;
    return ser::Setup(session);
}

int16_t TouchReset(int32_t session) {
    return IsChipPort(session) ? chip::TouchReset(session) : ser::TouchReset(session);
}
int16_t TouchBit(int32_t session, int16_t bit) {
    return IsChipPort(session) ? chip::TouchBit(session, bit) : ser::TouchBit(session, bit);
}
int16_t TouchByte(int32_t session, int16_t byte) {
    return IsChipPort(session) ? chip::TouchByte(session, byte) : ser::TouchByte(session, byte);
}
int16_t BlockStream(int32_t session, uint8_t *block, int16_t length) {
    if (IsChipPort(session)) return chip::BlockStream(session, block, length);
    return ser::BlockStream(session, block, length);
}
int16_t TrelLevel(int32_t session, int16_t operation, int16_t level, int16_t primed) {
    if (IsChipPort(session)) return chip::TrelLevel(session, operation, level, primed);
    return ser::TrelLevel(session, operation, level, primed);
}
int16_t TrelCom(int32_t session, int16_t operation, int16_t speed) {
    return IsChipPort(session) ? chip::TrelCom(session, operation, speed) : ser::TrelCom(session, operation, speed);
}
int16_t ProgramPulse(int32_t session) {
    return IsChipPort(session) ? chip::ProgramPulse(session) : ser::ProgramPulse(session);
}

// The passive path takes two steps: a negative pulse result is returned at once without reading;
// any other is dropped in favour of what touching 0xFF returns.
int16_t ProgramPulseThenRead(int32_t session) {
    if (IsChipPort(session)) return chip::ProgramPulseThenRead(session);
    const int16_t pulsed = ser::ProgramPulse(session);
    if (pulsed < 0) return pulsed;
    return ser::TouchByte(session, 0xFF);
}

int16_t CanProgram(int32_t session) {
    if (ser::ValidSession(session) != 1) return RAVO_E_SESSION;
    const int port = ser::PortOfSession(session);
    const ser::PortBusState &state = ser::BusStateOf(port);
    // Checked before the adapter's details, which mean something only once set-up has filled them
    // in.
    if (state.setUp != 1) return RAVO_E_PORT;
    if (IsChipPort(session)) return ChipPortOf(port).programmingVoltage ? RAVO_OK : RAVO_E_UNSUPPORTED;
    if (state.adapterKind == ser::kAdapterWithoutProgramLevel) return RAVO_E_UNSUPPORTED;
    return RAVO_OK;
}

void LeaveAdapterIdle(int32_t session) {
    if (ser::ValidSession(session) != 1 || !IsChipPort(session)) return;
    chip::TrelLevel(session, RAVO_BUS_SET, RAVO_LEVEL_NORMAL, RAVO_PRIMED_NOW);
    ChipPort &chip = ChipPortOf(ser::PortOfSession(session));
    // Work still deferred after the level request is carried out by an exchange to which nothing
    // is added here; its answers are discarded.
    if (chip.deferred) {
        Exchange none;
        ExchangeAnswers answers;
        RunExchange(session, none, answers);
    }
}

// The active adapter: kind 2, its revision as the variant, what it can do and
// the line rate. A passive adapter as the serial driver identifies it, with
// its abilities and rate beside.
int16_t GetAdapterSpec(int32_t session, RavoAdapterRecord *record) {
    const int port = ser::PortOfSession(session);
    if (!IsChipPort(session)) {
        const int16_t result = ser::GetAdapterSpec(session, record);
        // With any result but 1, abilities and lineRate are not written here.
        if (result == 1) {
            record->abilities = PassiveAbilities(record->kind);
            record->lineRate = kPassiveRate;
        }
        return result;
    }
    const ChipPort &chip = ChipPortOf(port);
    record->zero = 0;
    record->kind = RAVO_ADAPTER_KIND_ACTIVE;
    record->variant = static_cast<uint16_t>(chip.revision);
    record->abilities = static_cast<uint16_t>(RAVO_ADAPTER_OVERDRIVE | RAVO_ADAPTER_STRONG_PULLUP |
                                              (chip.programmingVoltage ? RAVO_ADAPTER_PROGRAM_PULSE : 0));
    record->lineRate = chip.maxRate;
    char text[sizeof record->text];
    // Revision 3, for example, gives "SERACT R3,,com", cut if needed to the size of the record's
    // field.
    std::snprintf(text, sizeof text, "SERACT R%d,,com", chip.revision);
    std::memcpy(record->text, text, sizeof text);
    return 1;
}

}  // namespace ravo::act
