/* Lists the devices on a serial port through the installed ravoapi package:
 * list-devices [PORT [TYPE]]   (port number 0 to 15, default 1; port type 1,
 * the serial driver, or 5, the fast serial driver; default 1) */
#include <stdio.h>
#include <stdlib.h>

#include <ravoapi.h>

int main(int argc, char **argv) {
    int port = argc > 1 ? atoi(argv[1]) : 1;
    int type = argc > 2 ? atoi(argv[2]) : RAVO_PORT_TYPE_SERIAL;
    if (port < 0 || port > 15 || type < 0 || type > 15) {
        fprintf(stderr, "usage: list-devices [PORT [TYPE]]  (0 to 15 each)\n");
        return 2;
    }
    char driver[64] = {0};
    if (RavoGetTypeVersion((int16_t)type, driver) != 1) {
        fprintf(stderr, "no driver module for port type %d\n", type);
        return 1;
    }
    printf("driver %s\n", driver);
    int32_t session = RavoExtendedStartSession((int16_t)port, (int16_t)type, NULL);
    if (session <= 0) {
        fprintf(stderr, "no session on port %d (%d)\n", port, (int)session);
        return 1;
    }
    static uint8_t state[RAVO_STATE_SIZE];
    int devices = 0;
    int32_t result;
    for (result = RavoFirst(session, state); result == 1; result = RavoNext(session, state)) {
        int16_t rom[8] = {0};
        RavoRom(session, state, rom);
        for (int i = 0; i < 8; ++i) printf("%02X", rom[i] & 0xFF);
        RavoFamilySpec familySpec;
        if (RavoGetFamilySpec(session, state, &familySpec) == 1) printf("  %s", familySpec.description);
        printf("\n");
        ++devices;
    }
    RavoEndSession(session);
    if (result < 0) {
        fprintf(stderr, "search failed (%d)\n", (int)result);
        return 1;
    }
    printf("%d devices\n", devices);
    return 0;
}
