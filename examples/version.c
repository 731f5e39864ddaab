/* Prints the version of ravoapi and of the serial adapter driver. */
#include <stdio.h>

#include "ravoapi.h"

int main(void) {
    char text[64];
    Get_Version(text);
    printf("library: %s\n", text);
    if (RavoGetTypeVersion(RAVO_PORT_TYPE_SERIAL, text) == 1) {
        printf("serial driver: %s\n", text);
        return 0;
    }
    fprintf(stderr, "serial driver: not available\n");
    return 1;
}
