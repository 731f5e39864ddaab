// The driver module's version text.
#include <cstring>

#include "ravo_driver.h"

namespace {
constexpr char kDriverVersionText[] = "COM SERPROG V3.11 7/1/99 (RAVOSER.DLL)";
static_assert(sizeof kDriverVersionText == 39);
}  // namespace

extern "C" RAVO_API int32_t RavoGetVersion(char *text) {
    // The caller's buffer must hold 39 bytes: 38 characters and the terminating zero, which sizeof
    // counts too.
    std::memcpy(text, kDriverVersionText, sizeof kDriverVersionText);
    return 1;
}
