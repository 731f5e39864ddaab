/* A module planted where driver modules must not come from: loading it at
 * all runs its constructor, which leaves a marker file in the working
 * directory. */
#include <stdio.h>

__attribute__((constructor)) static void LeaveMarker(void) {
    FILE *marker = fopen("planted-module-ran", "w");
    if (marker != NULL) fclose(marker);
}
