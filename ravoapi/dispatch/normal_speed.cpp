// Setting normal bus speed before searches and at the end of a session.
#include "dispatch/driver_table.h"
#include "ravoapi.h"

namespace ravo {
namespace {
constexpr int16_t kSpeedSet = 0;
constexpr int16_t kSpeedRead = 1;
constexpr int16_t kNormalSpeed = 0;
constexpr int32_t kOverdriveSpeed = 1;
}  // namespace

// Any answer but overdrive, a failure code included, leaves the speed alone.
void DropToNormalSpeed(int32_t handle) {
    if (RavoTrelCom(handle, kSpeedRead, kNormalSpeed) == kOverdriveSpeed) RavoTrelCom(handle, kSpeedSet, kNormalSpeed);
}

}  // namespace ravo
