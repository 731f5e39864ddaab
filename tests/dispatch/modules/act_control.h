/* Test control of the recording driver module: what it answers and the calls
 * it has seen. The test finds it with dlsym(module, ACT_CONTROL_NAME). */
#ifndef ACT_CONTROL_H
#define ACT_CONTROL_H

#include <stdint.h>

#include "ravo_driver.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { ACT_MAX_CALLS = 16, ACT_MAX_ARGS = 8 };

typedef struct ActCall {
    int entry; /* RavoEntryIndex */
    int argCount;
    int64_t args[ACT_MAX_ARGS]; /* integers widened, pointers as addresses */
} ActCall;

typedef struct ActControl {
    int32_t answers[RAVO_ENTRY_COUNT]; /* result of each entry */
    int32_t speed;                     /* answer of a speed read (RavoTrelCom operation 1) */
    int16_t rom[8];                    /* number a read of RavoRom delivers */
    int callCount;
    ActCall calls[ACT_MAX_CALLS];
} ActControl;

typedef ActControl *(*ActControlFn)(void);
#define ACT_CONTROL_NAME "ActTestControl"

#ifdef __cplusplus
}
#endif

#endif
