// The driver's entries as internal functions: the exported C entries forward
// to these, and the entries call each other only through them, so that no
// call inside the module goes out to a same-named symbol of another library.
#pragma once

#include <cstdint>

#include "ravoapi.h"

namespace ravo::ser {

// Sessions (one per port) and their handles. OpenSession opens the port and
// makes the handle; StartSession then sets the port up.
int32_t OpenSession(int16_t port, int16_t portType);
int32_t StartSession(int16_t port, int16_t portType);
int16_t ValidSession(int32_t session);
int16_t EndSession(int32_t session);
int16_t Close(int32_t session);
int PortOfSession(int32_t session);

// Set-up and adapter identification.
int16_t Setup(int32_t session);
int16_t PortSetup(int32_t session);
int16_t AdapterEchoCheck(int32_t session);
int16_t GetAdapterSpec(int32_t session, RavoAdapterRecord *record);
int16_t Line(int32_t session, RavoLineRecord *line);

// Bus primitives.
int16_t TouchReset(int32_t session);
int16_t ResetByBaud(int32_t session);
int16_t ResetByBreak(int32_t session);
int16_t TouchBit(int32_t session, int16_t bit);
// Up to kMaxSlotRun single slots in one exchange: bits[i] (0 or 1) written,
// then replaced by the bit read; a level primed for after a bit is applied
// after the last. 0 when done, else TouchBit's failure codes
// (RAVO_E_UNSUPPORTED for a count outside 1 to kMaxSlotRun).
constexpr int16_t kMaxSlotRun = 8;
int16_t TouchSlots(int32_t session, uint8_t *bits, int16_t count);
int16_t TouchByte(int32_t session, int16_t byte);
int16_t BlockStream(int32_t session, uint8_t *block, int16_t length);
int16_t TrelLevel(int32_t session, int16_t operation, int16_t level, int16_t primed);
int16_t TrelCom(int32_t session, int16_t operation, int16_t speed);
int16_t ProgramPulse(int32_t session);

// The port checks: RAVO_E_SESSION for a stale session, RAVO_E_PORT for a
// port not set up, else 0.
int16_t CheckPort(int32_t session);

// The port checks of the slot entries, the resets and the programming pulse:
// CheckPort, then a held level is brought back to normal.
int16_t CheckPortForBus(int32_t session);

// Frees every session and starts the counter at 1 again (unit tests).
void ResetSessionsForTests();

// Fixes the reset method that set-up would choose (unit tests); a negative
// method lets the platform decide again.
void OverrideResetMethodForTests(int16_t method);

}  // namespace ravo::ser
