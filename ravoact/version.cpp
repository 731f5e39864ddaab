// The driver module's version text.
#include <cstring>

#include "ravo_driver.h"

namespace {
constexpr char kVersionText[] = "COM SERACT V1.00 (RAVOACT.DLL)";
// No longer than the serial driver's text, for which callers size their buffers.
static_assert(sizeof kVersionText <= 39);
}  // namespace

extern "C" RAVO_API int32_t RavoGetVersion(char *text) {
    std::memcpy(text, kVersionText, sizeof kVersionText);
    return 1;
}
