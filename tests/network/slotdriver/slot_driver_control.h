// Test control of the slot-level test driver (libravoact.so, port type 5).
// The driver carries out every bus operation directly on a virtual bus in
// the test's own process. A test dlopens the module, finds these functions
// with dlsym (or through LoadSlotDriverControl in slot_driver_client.h) and
// attaches its bus before the first session start.
#pragma once

#include <stdint.h>

#include "ravo_driver.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The bus (a trelsim::Bus *) that every entry works on; null detaches it.
 * Attaching also clears every scripted answer and counter below. */
typedef void (*SlotDriverAttachBusFn)(void *bus);

/* The next `count` resets answer these values instead of the bus; an answer
 * of 1 or 2 still resets the bus, others leave it alone. */
typedef void (*SlotDriverScriptResetsFn)(const int32_t *answers, int count);

/* The block transfer `callsFromNow` calls ahead (0 = the next) answers
 * `answer` instead of its length; with transferBytes it first moves that
 * many bytes of the block over the bus. */
typedef void (*SlotDriverFailBlockFn)(int callsFromNow, int transferBytes, int32_t answer);

/* The block transfer `callsFromNow` calls ahead returns byte `index` with
 * `mask` XORed in, as a disturbed read would. */
typedef void (*SlotDriverFlipBlockBitsFn)(int callsFromNow, int index, uint8_t mask);

/* The RavoTouchByte call `callsFromNow` calls ahead answers with `mask`
 * XORed in. */
typedef void (*SlotDriverFlipByteBitsFn)(int callsFromNow, uint8_t mask);

/* RavoPortSetup's answer (1 after attaching). */
typedef void (*SlotDriverSetPortSetupFn)(int32_t answer);

/* When set, RavoTrelCom refuses the overdrive speed: the set answers 0. */
typedef void (*SlotDriverRefuseOverdriveFn)(int refuse);

/* Calls of an entry by name ("RavoTouchReset", "RavoBlockStream", ...) since attaching. */
typedef int32_t (*SlotDriverCallCountFn)(const char *entryName);

/* What the exported RavoProgramBlock does (variants that export it); without
 * a hook it answers -3. */
typedef void (*SlotDriverSetProgramBlockFn)(RavoProgramBlockFn hook);

#ifdef __cplusplus
}
#endif
