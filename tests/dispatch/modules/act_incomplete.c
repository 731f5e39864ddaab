/* Driver module for tests: nine of the ten required entries (no RavoPortSetup). */
#include <string.h>

#include "ravo_driver.h"

/* Stateless stubs that treat a nonzero handle as success and a zero one as failure. */
int32_t RavoSetup(int32_t s) { return s != 0; }
int32_t RavoTouchByte(int32_t s, int16_t b) { return s != 0 ? b : 0; }
int32_t RavoTouchReset(int32_t s) { return s != 0; }
int32_t RavoTouchBit(int32_t s, int16_t b) { return s != 0 ? b : 0; }
int32_t RavoClose(int32_t s) { return s != 0; }
/* Port 3 with type 5 gives 0x100 | 0x50 | 3 = 0x153; a non-null options pointer gives 0. */
int32_t RavoExtendedStartSession(int16_t port, int16_t type, void *options) {
    return options == 0 ? 0x100 | (type << 4) | port : 0;
}
int32_t RavoEndSession(int32_t s) { return s != 0; }
int32_t RavoValidSession(int32_t s) { return s != 0; }
int32_t RavoGetVersion(char *text) {
    strcpy(text, "ACT INCOMPLETE");
    return 1;
}
