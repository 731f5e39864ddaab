// Control of the fuzz block driver (libravoact.so, port type 5): a driver
// whose bus answers come from the fuzz input instead of devices.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The bytes that the device sends from now on, copied. Every byte or block
 * the host writes as 0xFF (a read) is answered by the next byte, ANDed in as
 * on the wired line; other bytes pass unchanged; once the answers run out
 * the line stays idle (0xFF). */
typedef void (*FuzzBlockAnswersFn)(const uint8_t *answers, size_t size);

#ifdef __cplusplus
}
#endif
