// May the current device of a port be read, or written, in this way?
#pragma once

#include <cstdint>

#include "ravoapi.h"

namespace ravo {

constexpr int16_t kCheckWrite = 0;
constexpr int16_t kCheckRead = 1;

// 1 when allowed (properties filled); -200, -17, -2 or -21 otherwise.
int32_t CheckDevice(int32_t handle, void *buffer, int16_t mode, RavoFamilyProperties *properties);

}  // namespace ravo
