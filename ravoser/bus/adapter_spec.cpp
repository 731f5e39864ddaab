// Which adapter model sits on a port.
#include <cstring>

#include "ravoser/bus/bus_state.h"
#include "ravoser/bus/driver.h"
#include "ravoser/port/com_port.h"
#include "trel/commands.h"

namespace ravo::ser {
namespace {

constexpr int16_t kProbeLength = 1 + kRomBytes;  // the command and a number's read slots

constexpr char kPassiveRow[] = "SERPAS,SERCAB,com";
constexpr char kProgrammerRow[] = "SERPROG,,com";
constexpr char kEitherRow[] = "SERPAS/SERPROG,SERCAB,com";
constexpr char kPoweredRtsLowRow[] = "TRAVEK PX2, ,com";
constexpr char kPoweredRow[] = "TRAVEK PX3, TRAVEK PX4, com";

// N counts the literal's closing zero, so the copy ends the text as well: "SERPROG,,com" has 12
// characters and copies 13 bytes. Bytes of the field behind them keep what the caller left there.
template <std::size_t N>
void WriteRow(RavoAdapterRecord *record, uint16_t variant, const char (&row)[N]) {
    static_assert(N <= sizeof record->text, "adapter row longer than the record's text");
    record->variant = variant;
    std::memcpy(record->text, row, N);
}

// Expects the probe after BlockStream has replaced it with what was read. Index 0 holds the
// command's own echo, so the check starts at 1; one differing byte means that a device answered.
bool BusWasFree(const uint8_t *probe) {
    for (int i = 1; i < kProbeLength; ++i) {
        if (probe[i] != kReadSlots) return false;
    }
    return true;
}

// Kind 0: a free bus lets the test with RTS dropped tell the passive adapter
// (still echoes) from the programmer (stops echoing).
int16_t IdentifyKindZero(int32_t session, int port, RavoAdapterRecord *record) {
    TouchReset(session);
    uint8_t probe[kProbeLength] = {kReadRom};
    for (int i = 1; i < kProbeLength; ++i) probe[i] = kReadSlots;
    const int16_t sent = BlockStream(session, probe, kProbeLength);
    // BlockStream returns the full length on success. A negative code is handed on, and until here
    // the record is untouched.
    if (sent != kProbeLength) return sent < 0 ? sent : RAVO_E_SLOT;
    record->zero = 0;
    record->kind = 0;
    // Without a free bus the RTS test is skipped, and variant 2 names both candidates.
    if (!BusWasFree(probe)) {
        WriteRow(record, 2, kEitherRow);
        return 1;
    }
    ComRtsSignal(port, kSignalHeld);
    if (AdapterEchoCheck(session) == 1) {
        WriteRow(record, 0, kPassiveRow);
    } else {
        WriteRow(record, 1, kProgrammerRow);
    }
    // The echo result is already in the record, so RTS can go back to idle for either outcome;
    // otherwise later calls would find it still held.
    ComRtsSignal(port, kSignalIdle);
    return 1;
}

}  // namespace

int16_t GetAdapterSpec(int32_t session, RavoAdapterRecord *record) {
    const int port = PortOfSession(session);
    const PortBusState &state = BusStateOf(port);
    if (state.setUp != 1) return RAVO_E_PORT;
    if (state.adapterKind == kAdapterWithoutPullup) return IdentifyKindZero(session, port, record);
    record->zero = 0;
    record->kind = 1;
    // No bus traffic is needed here, as set-up has stored which RTS state gave an echo. Both rows
    // carry variant 0, so just the text tells them apart.
    if (state.rtsLow) {
        WriteRow(record, 0, kPoweredRtsLowRow);
    } else {
        WriteRow(record, 0, kPoweredRow);
    }
    return 1;
}

}  // namespace ravo::ser
