// Control of the fuzz line driver (libravoact.so, port type 5): the serial
// driver's own code on a scripted port whose adapter model answers from a
// virtual bus, with the echoes changed as the script says.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts a new run: fresh driver tables, a virtual bus and adapter chosen by
 * the script's first two bytes, and the rest of the script as echo changes
 * (see line_backend.cpp). The script is copied. */
typedef void (*FuzzLineStartFn)(const uint8_t *script, size_t size);

#ifdef __cplusplus
}
#endif
