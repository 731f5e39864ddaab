// The bus entries on a port whose adapter is the active adapter: each one
// exchange with the chip (chip_link.h). Their arguments and results are those
// of the serial driver's entries of the same names, with these differences:
// a reset answers RAVO_RESET_ALARM for an alarming presence pulse and
// RAVO_E_SHORTED for a shorted bus; every entry answers RAVO_E_SLOT when the
// chip lost step and was set up again, RAVO_E_ADAPTER when it did not answer
// that either; overdrive is a speed, the strong pull-up a level, the
// programming pulse there only where the chip reports its voltage.
#pragma once

#include <cstdint>

#include "ravoapi.h"

namespace ravo::act::chip {

int16_t TouchReset(int32_t session);
int16_t TouchBit(int32_t session, int16_t bit);
int16_t TouchByte(int32_t session, int16_t byte);
int16_t BlockStream(int32_t session, uint8_t *block, int16_t length);
int16_t TrelLevel(int32_t session, int16_t operation, int16_t level, int16_t primed);
int16_t TrelCom(int32_t session, int16_t operation, int16_t speed);
int16_t ProgramPulse(int32_t session);
// The programming pulse, then one byte read at the port's speed: in one
// exchange. The byte read, or a failure.
int16_t ProgramPulseThenRead(int32_t session);
int16_t GetAdapterSpec(int32_t session, RavoAdapterRecord *record);
// One step of the search (RavoSearch), through the search accelerator where
// a pass has just begun.
int16_t SearchStep(int32_t session, int16_t direction, int16_t readPair);

// The speed field of the port's bus speed.
uint8_t SpeedFieldOf(int32_t session);

}  // namespace ravo::act::chip
