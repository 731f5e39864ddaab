// Setting normal bus speed before searches and at the end of a session.
#include "dispatch/driver_table.h"
#include "ravo_driver.h"
#include "ravoapi.h"

namespace ravo {

// Any answer but overdrive, a failure code included, leaves the speed alone.
void DropToNormalSpeed(int32_t handle) {
    if (RavoTrelCom(handle, RAVO_BUS_READ, RAVO_SPEED_NORMAL) == RAVO_SPEED_OVERDRIVE)
        RavoTrelCom(handle, RAVO_BUS_SET, RAVO_SPEED_NORMAL);
}

}  // namespace ravo
