// The bus primitives of the fast serial driver on either adapter: the active
// adapter's (chip_bus.h) on a port where set-up found the chip, the serial
// driver's otherwise. The module's entries and its own routines call these.
#pragma once

#include <cstdint>

#include "ravoapi.h"

namespace ravo::act {

int16_t Setup(int32_t session);
int16_t TouchReset(int32_t session);
int16_t TouchBit(int32_t session, int16_t bit);
int16_t TouchByte(int32_t session, int16_t byte);
int16_t BlockStream(int32_t session, uint8_t *block, int16_t length);
int16_t TrelLevel(int32_t session, int16_t operation, int16_t level, int16_t primed);
int16_t TrelCom(int32_t session, int16_t operation, int16_t speed);
int16_t ProgramPulse(int32_t session);
// The programming pulse and one byte read after it (0xFF written): the byte
// read, or a failure.
int16_t ProgramPulseThenRead(int32_t session);
int16_t GetAdapterSpec(int32_t session, RavoAdapterRecord *record);
// Before the port closes: the active adapter ends a pulse that would run on,
// and sends a byte it held back. Nothing for another session's port.
void LeaveAdapterIdle(int32_t session);
// Whether the port's adapter gives programming pulses: RAVO_OK, or
// RAVO_E_SESSION, RAVO_E_PORT, RAVO_E_UNSUPPORTED as RavoProgramPulse would
// answer, without a pulse.
int16_t CanProgram(int32_t session);

}  // namespace ravo::act
