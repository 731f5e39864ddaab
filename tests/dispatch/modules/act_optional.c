/* Driver module for tests: the ten required entries, two optional entries
 * that have a default in ravoapi (RavoFirst, RavoBlockStream) and one without
 * (RavoGetAdapterSpec). Each optional entry answers a value no default gives. */
#include <string.h>

#include "ravo_driver.h"

enum { ACT_OPTIONAL_ANSWER = 77, ACT_SESSION_COUNTER = 0x300 };

int32_t RavoSetup(int32_t s) { return s != 0; }
int32_t RavoTouchByte(int32_t s, int16_t b) { return s != 0 ? b : 0; }
int32_t RavoTouchReset(int32_t s) { return s != 0; }
int32_t RavoTouchBit(int32_t s, int16_t b) { return s != 0 ? b : 0; }
int32_t RavoClose(int32_t s) { return s != 0; }
int32_t RavoPortSetup(int32_t s) { return s != 0; }
int32_t RavoExtendedStartSession(int16_t port, int16_t type, void *options) {
    return options == 0 ? ACT_SESSION_COUNTER | (type << 4) | port : 0;
}
int32_t RavoEndSession(int32_t s) { return s != 0; }
int32_t RavoValidSession(int32_t s) { return s != 0; }
int32_t RavoGetVersion(char *text) {
    strcpy(text, "ACT OPTIONAL");
    return 1;
}

int32_t RavoFirst(int32_t s, void *state) { return s != 0 && state != 0 ? ACT_OPTIONAL_ANSWER : 0; }
int32_t RavoBlockStream(int32_t s, uint8_t *block, int16_t length) {
    return s != 0 && block != 0 && length >= 0 ? ACT_OPTIONAL_ANSWER : 0;
}
int32_t RavoGetAdapterSpec(int32_t s, RavoAdapterRecord *record) {
    return s != 0 && record != 0 ? ACT_OPTIONAL_ANSWER : 0;
}
